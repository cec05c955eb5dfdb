#pragma once
// CMYK ICC profiles made with LittleCMS for tests of the ink conversions.

#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace dravonel::test {

// The colour a CMYK profile gives an ink mix, each ink from 0 (none) to 1.
using InkColour = std::function<cmsCIELab(double c, double m, double y, double k)>;

// A CMYK output profile (version 4, Lab connection space) in the A-to-B form
// (curves, a table of `gridPoints` per ink sampled from `colour`, curves), as
// the bytes of an ICC file.
inline std::vector<uint8_t> CmykProfile(const InkColour& colour, int gridPoints = 9) {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(gridPoints), 4, 3, nullptr);
  cmsStageSampleCLut16bit(
      clut,
      [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
        const InkColour& inkColour = *static_cast<const InkColour*>(cargo);
        const cmsCIELab lab = inkColour(in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0);
        cmsFloat2LabEncoded(out, &lab);
        return 1;
      },
      const_cast<InkColour*>(&colour), 0);
  cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, clut);
  cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
  cmsPipelineFree(pipeline);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// A CMYK profile whose inks are not the plain formula's: each ink absorbs a
// little of the other colours too, and black is not quite neutral.
inline std::vector<uint8_t> PrintingProfile() {
  return CmykProfile([](double c, double m, double y, double k) {
    cmsCIELab lab;
    lab.L = std::clamp(100.0 * (1.0 - 0.85 * k) * (1.0 - 0.35 * c - 0.55 * m - 0.08 * y), 0.0, 100.0);
    lab.a = (1.0 - k) * (75.0 * m - 38.0 * c - 6.0 * y);
    lab.b = (1.0 - k) * (70.0 * y - 45.0 * c - 12.0 * m) - 3.0 * k;
    return lab;
  });
}

}  // namespace dravonel::test
