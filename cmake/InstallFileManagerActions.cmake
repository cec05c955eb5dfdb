# Run by `cmake --install`: writes Dolphin's service menu and the Nautilus
# scripts with the installed programs' absolute paths, known only now (the
# prefix may be given to `cmake --install`), and installs them, so the actions
# work whether or not the file manager's PATH holds the programs' folder.
# Set before: DRAVONEL_FILE_MANAGER_SOURCE, DRAVONEL_FILE_MANAGER_STAGING,
# DRAVONEL_BINDIR and DRAVONEL_DATADIR (GNUInstallDirs' relative or absolute folders).

function(dravonel_installed_folder out folder)
  if(IS_ABSOLUTE "${folder}")
    set(${out} "${folder}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${folder}" PARENT_SCOPE)
  endif()
endfunction()

# One argument of a desktop entry's Exec key: quoted when it holds a reserved
# character, its '"', '`', '$' and '\' escaped inside the quotes, then escaped
# once more as the key's string value; '%' doubled.
function(dravonel_exec_argument out value)
  if(value MATCHES "\n")
    message(FATAL_ERROR "an install folder with a line break cannot go into a desktop entry: ${value}")
  endif()
  if(value MATCHES "^[A-Za-z0-9_./+,:@=-]+$")
    set(word "${value}")
  else()
    string(REPLACE "\\" "\\\\" word "${value}")
    string(REPLACE "\"" "\\\"" word "${word}")
    string(REPLACE "`" "\\`" word "${word}")
    string(REPLACE "$" "\\$" word "${word}")
    string(REPLACE "\\" "\\\\" word "\"${word}\"")
  endif()
  string(REPLACE "%" "%%" word "${word}")
  set(${out} "${word}" PARENT_SCOPE)
endfunction()

# One word of a shell command: single-quoted, a quote inside as '\''.
function(dravonel_shell_word out value)
  string(REPLACE "'" "'\\''" word "${value}")
  set(${out} "'${word}'" PARENT_SCOPE)
endfunction()

dravonel_installed_folder(_bindir "${DRAVONEL_BINDIR}")
dravonel_installed_folder(_datadir "${DRAVONEL_DATADIR}")
set(_gui "${_bindir}/dravonel")
set(_quick "${_bindir}/dravonel-quick")
set(_source "${DRAVONEL_FILE_MANAGER_SOURCE}")
set(_staging "${DRAVONEL_FILE_MANAGER_STAGING}")
set(_executable OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

dravonel_exec_argument(DRAVONEL_EXEC "${_gui}")
dravonel_exec_argument(DRAVONEL_QUICK_EXEC "${_quick}")
configure_file("${_source}/dolphin-servicemenu.desktop.in" "${_staging}/kio/dravonel.desktop" @ONLY)
file(INSTALL DESTINATION "${_datadir}/kio/servicemenus" TYPE FILE PERMISSIONS ${_executable}
     FILES "${_staging}/kio/dravonel.desktop")

set(DRAVONEL_NAUTILUS_DIR "${_datadir}/dravonel/nautilus-scripts")
set(_names "Уменьшить с Dravonel…" "Уменьшить для веба" "Уменьшить для e-mail" "Сделать миниатюры" "Квадрат 1080 × 1080")
set(_presets open web email thumbs square)
set(_scripts)
foreach(_name _preset IN ZIP_LISTS _names _presets)
  set(DRAVONEL_ACTION_NAME "${_name}")
  if(_preset STREQUAL "open")
    dravonel_shell_word(DRAVONEL_COMMAND "${_gui}")
  else()
    dravonel_shell_word(DRAVONEL_COMMAND "${_quick}")
    string(APPEND DRAVONEL_COMMAND " ${_preset}")
  endif()
  configure_file("${_source}/nautilus-script.in" "${_staging}/nautilus/${_name}" @ONLY)
  list(APPEND _scripts "${_staging}/nautilus/${_name}")
endforeach()
file(INSTALL DESTINATION "${DRAVONEL_NAUTILUS_DIR}" TYPE FILE PERMISSIONS ${_executable} FILES ${_scripts})
configure_file("${_source}/nautilus-scripts-README.in" "${_staging}/nautilus-README/README" @ONLY)
file(INSTALL DESTINATION "${DRAVONEL_NAUTILUS_DIR}" TYPE FILE FILES "${_staging}/nautilus-README/README")
