<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>FileListModel</name>
    <message>
        <source>%1 Б</source>
        <translation>%1 B</translation>
    </message>
    <message>
        <source>%1 КБ</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>%1 МБ</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>%1 ГБ</source>
        <translation>%1 GB</translation>
    </message>
</context>
<context>
    <name>QtRunHost</name>
    <message>
        <source> — осталось %1:%2</source>
        <translation> — %1:%2 left</translation>
    </message>
</context>
<context>
    <name>choices</name>
    <message>
        <source>Без фильтра</source>
        <translation>No filter</translation>
    </message>
    <message>
        <source>Системная Windows (20 цветов)</source>
        <translation>Windows system (20 colours)</translation>
    </message>
    <message>
        <source>Полутоновая Windows (256 цветов)</source>
        <translation>Windows halftone (256 colours)</translation>
    </message>
    <message>
        <source>Серая Windows (4 цвета)</source>
        <translation>Windows grey (4 colours)</translation>
    </message>
    <message>
        <source>Чёрно-Белая</source>
        <translation>Black and white</translation>
    </message>
    <message>
        <source>Серая (256 оттенков)</source>
        <translation>Grey (256 shades)</translation>
    </message>
    <message>
        <source>Netscape (256 цветов)</source>
        <translation>Netscape (256 colours)</translation>
    </message>
    <message>
        <source>Оптимизированная Windows (256 цветов)</source>
        <translation>Optimised Windows (256 colours)</translation>
    </message>
    <message>
        <source>Обычный</source>
        <translation>Regular</translation>
    </message>
    <message>
        <source>Полужирный</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>Курсив</source>
        <translation>Italic</translation>
    </message>
    <message>
        <source>Подчёркнутый</source>
        <translation>Underlined</translation>
    </message>
    <message>
        <source>Файл BMP</source>
        <translation>BMP file</translation>
    </message>
    <message>
        <source>Файл JPG</source>
        <translation>JPG file</translation>
    </message>
    <message>
        <source>Файл GIF</source>
        <translation>GIF file</translation>
    </message>
    <message>
        <source>Файл TGA</source>
        <translation>TGA file</translation>
    </message>
    <message>
        <source>Файл TIF</source>
        <translation>TIF file</translation>
    </message>
    <message>
        <source>Файл PNG</source>
        <translation>PNG file</translation>
    </message>
    <message>
        <source>Файл PCX</source>
        <translation>PCX file</translation>
    </message>
    <message>
        <source>Файл ICO</source>
        <translation>ICO file</translation>
    </message>
    <message>
        <source>Файл WMF</source>
        <translation>WMF file</translation>
    </message>
    <message>
        <source>1 бит</source>
        <translation>1 bit</translation>
    </message>
    <message>
        <source>4 бита</source>
        <translation>4 bits</translation>
    </message>
    <message>
        <source>8 бит</source>
        <translation>8 bits</translation>
    </message>
    <message>
        <source>16 бит</source>
        <translation>16 bits</translation>
    </message>
    <message>
        <source>24 бита</source>
        <translation>24 bits</translation>
    </message>
    <message>
        <source>32 бита</source>
        <translation>32 bits</translation>
    </message>
    <message>
        <source>Вверху слева</source>
        <translation>Top left</translation>
    </message>
    <message>
        <source>Вверху справа</source>
        <translation>Top right</translation>
    </message>
    <message>
        <source>По центру</source>
        <translation>Centre</translation>
    </message>
    <message>
        <source>Внизу слева</source>
        <translation>Bottom left</translation>
    </message>
    <message>
        <source>Внизу справа</source>
        <translation>Bottom right</translation>
    </message>
    <message>
        <source>С сохранением пропорций (размер в &amp;пикселях)</source>
        <translation>Keep proportions (size in &amp;pixels)</translation>
    </message>
    <message>
        <source>С сохранением пропорций (размер в п&amp;роцентах)</source>
        <translation>Keep proportions (size in p&amp;ercent)</translation>
    </message>
    <message>
        <source>С сохранением пропорций (размер в &amp;сантиметрах)</source>
        <translation>Keep proportions (size in &amp;centimetres)</translation>
    </message>
    <message>
        <source>С сохранением пропорций (размер в &amp;миллиметрах)</source>
        <translation>Keep proportions (size in &amp;millimetres)</translation>
    </message>
    <message>
        <source>П&amp;ользовательский</source>
        <translation>C&amp;ustom</translation>
    </message>
    <message>
        <source>&amp;Без изменения размера (только преобразование)</source>
        <translation>&amp;No resizing (conversion only)</translation>
    </message>
    <message>
        <source>Автоматически &amp;добавлять к имени файла слово trumb</source>
        <translation>&amp;Add the word thumb to the file name</translation>
    </message>
    <message>
        <source>Автоматически заменять имена файлов порядковым &amp;номером</source>
        <translation>Replace file names with &amp;sequence numbers</translation>
    </message>
    <message>
        <source>Начинать заменять имена файлов с  &amp;цифры:</source>
        <translation>Replace file names with numbers &amp;from:</translation>
    </message>
    <message>
        <source>Автоматически добавлять к имени &amp;слово:</source>
        <translation>Add this &amp;word to the file name:</translation>
    </message>
    <message>
        <source>Заменять имя файла &amp;этим именем</source>
        <translation>&amp;Replace the file name with</translation>
    </message>
    <message>
        <source>Не &amp;изменять название файла </source>
        <translation>&amp;Keep the file name</translation>
    </message>
</context>
<context>
    <name>dravonel::AboutDialog</name>
    <message>
        <source>Команда Dravonel</source>
        <translation>The Dravonel team</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Автор программы: </source>
        <translation>Author: </translation>
    </message>
    <message>
        <source>Сайт программы: </source>
        <translation>Website: </translation>
    </message>
    <message>
        <source>&amp;Закрыть</source>
        <translation>&amp;Close</translation>
    </message>
</context>
<context>
    <name>dravonel::FileListModel</name>
    <message>
        <source>переименован: %1</source>
        <translation>renamed: %1</translation>
    </message>
    <message>
        <source>записан: %1 (файл повреждён: %2)</source>
        <translation>written: %1 (damaged file: %2)</translation>
    </message>
    <message>
        <source>записан: %1</source>
        <translation>written: %1</translation>
    </message>
    <message>
        <source>пропущен (существует): %1</source>
        <translation>skipped (exists): %1</translation>
    </message>
    <message>
        <source>не обработан</source>
        <translation>not processed</translation>
    </message>
    <message>
        <source>ошибка: %1</source>
        <translation>failed: %1</translation>
    </message>
    <message>
        <source>%1 × %2</source>
        <translation>%1 × %2</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>Имя</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Папка</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>Формат</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Размер изобр.</source>
        <translation>Picture size</translation>
    </message>
    <message>
        <source>Размер файла</source>
        <translation>File size</translation>
    </message>
    <message>
        <source>Результат</source>
        <translation>Result</translation>
    </message>
</context>
<context>
    <name>dravonel::FileListWindow</name>
    <message>
        <source>Список файлов — %1</source>
        <translation>File list — %1</translation>
    </message>
    <message>
        <source>&amp;Добавить…</source>
        <translation>&amp;Add…</translation>
    </message>
    <message>
        <source>&amp;Убрать</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>&amp;Только ошибки</source>
        <translation>&amp;Failures only</translation>
    </message>
    <message>
        <source>Добавьте файл или файлы для обработки</source>
        <translation>Add a file or files to process</translation>
    </message>
</context>
<context>
    <name>dravonel::FormatDialog</name>
    <message>
        <source>Формат файла</source>
        <translation>File format</translation>
    </message>
    <message>
        <source>&amp;Форматы файлов</source>
        <translation>&amp;File formats</translation>
    </message>
    <message>
        <source>&amp;Выберите фильтр</source>
        <translation>&amp;Choose a filter</translation>
    </message>
    <message>
        <source>&amp;Корректировка чёткости</source>
        <translation>&amp;Sharpness</translation>
    </message>
    <message>
        <source>Меньше</source>
        <translation>Less</translation>
    </message>
    <message>
        <source>Больше</source>
        <translation>More</translation>
    </message>
    <message>
        <source>&amp;Настройки для формата BMP</source>
        <translation>&amp;BMP settings</translation>
    </message>
    <message>
        <source>&amp;Настройки для формата JPG</source>
        <translation>&amp;JPG settings</translation>
    </message>
    <message>
        <source>Лучше</source>
        <translation>Better</translation>
    </message>
    <message>
        <source>Сжатие</source>
        <translation>Compression</translation>
    </message>
    <message>
        <source>Хуже</source>
        <translation>Worse</translation>
    </message>
    <message>
        <source>Качество</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>&amp;Настройки для формата GIF</source>
        <translation>&amp;GIF settings</translation>
    </message>
    <message>
        <source>&amp;Сглаживание
переходов</source>
        <translation>&amp;Dithering</translation>
    </message>
    <message>
        <source>С&amp;жатие</source>
        <translation>C&amp;oding</translation>
    </message>
    <message>
        <source>&amp;Палитра</source>
        <translation>&amp;Palette</translation>
    </message>
    <message>
        <source>&amp;Настройки для формата PNG</source>
        <translation>&amp;PNG settings</translation>
    </message>
    <message>
        <source>Нет настроек для данного формата</source>
        <translation>No settings for this format</translation>
    </message>
</context>
<context>
    <name>dravonel::LogoDialog</name>
    <message>
        <source>В этом поле могу быть только цифры!</source>
        <translation>Only digits may be typed in this field!</translation>
    </message>
    <message>
        <source>Вы не выбрали файл логотипа!</source>
        <translation>You have not chosen a logo file!</translation>
    </message>
    <message>
        <source>Вы не указали размер логотипа!</source>
        <translation>You have not given the logo size!</translation>
    </message>
    <message>
        <source>Вы не ввели текст логотипа!</source>
        <translation>You have not typed the logo text!</translation>
    </message>
    <message>
        <source>Все поддерживаемые файлы логотипа</source>
        <translation>All supported logo files</translation>
    </message>
    <message>
        <source>Файлы логотипа PSD, PDD</source>
        <translation>PSD, PDD logo files</translation>
    </message>
    <message>
        <source>Файлы логотипа PSP</source>
        <translation>PSP logo files</translation>
    </message>
    <message>
        <source>Файлы логотипа PNG</source>
        <translation>PNG logo files</translation>
    </message>
    <message>
        <source>Файлы логотипа BMP</source>
        <translation>BMP logo files</translation>
    </message>
    <message>
        <source>Файлы логотипа PCX</source>
        <translation>PCX logo files</translation>
    </message>
    <message>
        <source>Файлы JPG, JPEG</source>
        <translation>JPG, JPEG files</translation>
    </message>
    <message>
        <source>Файлы GIF</source>
        <translation>GIF files</translation>
    </message>
    <message>
        <source>Файлы TGA</source>
        <translation>TGA files</translation>
    </message>
    <message>
        <source>Файлы TIF, TIFF</source>
        <translation>TIF, TIFF files</translation>
    </message>
    <message>
        <source>Логотип</source>
        <translation>Logo</translation>
    </message>
    <message>
        <source>&amp;Местоположение логотипа</source>
        <translation>Logo posit&amp;ion</translation>
    </message>
    <message>
        <source>&amp;Графический логотип</source>
        <translation>&amp;Picture logo</translation>
    </message>
    <message>
        <source>Не &amp;изменять исходный размер логотипа</source>
        <translation>Keep the logo&apos;s &amp;original size</translation>
    </message>
    <message>
        <source>Размер логотипа в &amp;процентах</source>
        <translation>Logo size in p&amp;ercent</translation>
    </message>
    <message>
        <source>(от исходного изображения)</source>
        <translation>(of the source picture)</translation>
    </message>
    <message>
        <source>&amp;Наносить графический логотип</source>
        <translation>&amp;Stamp the picture logo</translation>
    </message>
    <message>
        <source>Тексто&amp;вый логотип</source>
        <translation>Te&amp;xt logo</translation>
    </message>
    <message>
        <source>Тест</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>Наносить текстовый &amp;логотип</source>
        <translation>Stamp the text &amp;logo</translation>
    </message>
    <message>
        <source>&amp;Текст</source>
        <translation>&amp;Text</translation>
    </message>
    <message>
        <source>&amp;Размер шрифта</source>
        <translation>Font si&amp;ze</translation>
    </message>
    <message>
        <source>&amp;Шрифт</source>
        <translation>&amp;Font</translation>
    </message>
    <message>
        <source>&amp;Стиль шрифта</source>
        <translation>Font st&amp;yle</translation>
    </message>
    <message>
        <source>&amp;Цвет шрифта</source>
        <translation>Font &amp;colour</translation>
    </message>
    <message>
        <source>Выберите файл логотипа</source>
        <translation>Choose the logo file</translation>
    </message>
</context>
<context>
    <name>dravonel::MainWindow</name>
    <message>
        <source>Папка/Файл источник</source>
        <translation>Source folder/file</translation>
    </message>
    <message>
        <source>Выбрать файлы</source>
        <translation>Choose files</translation>
    </message>
    <message>
        <source>Папка - получатель</source>
        <translation>Destination folder</translation>
    </message>
    <message>
        <source>Выбрать папку</source>
        <translation>Choose folder</translation>
    </message>
    <message>
        <source>Формат файла</source>
        <translation>File format</translation>
    </message>
    <message>
        <source>Имя файла</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Размер изобр.</source>
        <translation>Picture size</translation>
    </message>
    <message>
        <source>Логотип</source>
        <translation>Logo</translation>
    </message>
    <message>
        <source>Все поддерживаемые файлы (%1)</source>
        <translation>All supported files (%1)</translation>
    </message>
    <message>
        <source>Файлы BMP (*.BMP)</source>
        <translation>BMP files (*.BMP)</translation>
    </message>
    <message>
        <source>Файлы JPG, JPEG (*.JPG *.JPEG)</source>
        <translation>JPG, JPEG files (*.JPG *.JPEG)</translation>
    </message>
    <message>
        <source>Файлы GIF (*.GIF)</source>
        <translation>GIF files (*.GIF)</translation>
    </message>
    <message>
        <source>Файлы TGA (*.TGA)</source>
        <translation>TGA files (*.TGA)</translation>
    </message>
    <message>
        <source>Файлы TIF, TIFF (*.TIF *.TIFF)</source>
        <translation>TIF, TIFF files (*.TIF *.TIFF)</translation>
    </message>
    <message>
        <source>Файлы PCX (*.PCX)</source>
        <translation>PCX files (*.PCX)</translation>
    </message>
    <message>
        <source>Файлы PNG (*.PNG)</source>
        <translation>PNG files (*.PNG)</translation>
    </message>
    <message>
        <source>Файлы PSD, PDD (*.PSD *.PDD)</source>
        <translation>PSD, PDD files (*.PSD *.PDD)</translation>
    </message>
    <message>
        <source>Файлы PSP (*.PSP)</source>
        <translation>PSP files (*.PSP)</translation>
    </message>
    <message>
        <source>Файлы PCD (*.PCD)</source>
        <translation>PCD files (*.PCD)</translation>
    </message>
    <message>
        <source>Файлы ICO (*.ICO)</source>
        <translation>ICO files (*.ICO)</translation>
    </message>
    <message>
        <source>Файлы %1 (%2)</source>
        <translation>%1 files (%2)</translation>
    </message>
    <message>
        <source>Выберите файл или файлы для обработки</source>
        <translation>Choose the file or files to process</translation>
    </message>
    <message>
        <source>Обработка остановлена. Записано файлов: %1.</source>
        <translation>Processing stopped. Files written: %1.</translation>
    </message>
    <message>
        <source>&amp;С  т  а  р  т</source>
        <translation>S  &amp;t  a  r  t</translation>
    </message>
    <message>
        <source>&amp;Файл</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Остановить обработку</source>
        <translation>&amp;Stop processing</translation>
    </message>
    <message>
        <source>&amp;Выход из программы</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Фор&amp;мат</source>
        <translation>Fo&amp;rmat</translation>
    </message>
    <message>
        <source>&amp;Формат файла вывода...</source>
        <translation>Output file &amp;format...</translation>
    </message>
    <message>
        <source>&amp;Имя</source>
        <translation>&amp;Name</translation>
    </message>
    <message>
        <source>&amp;Имя файла вывода...</source>
        <translation>Output file &amp;name...</translation>
    </message>
    <message>
        <source>&amp;Размер</source>
        <translation>&amp;Size</translation>
    </message>
    <message>
        <source>&amp;Размер изображения...</source>
        <translation>Picture &amp;size...</translation>
    </message>
    <message>
        <source>&amp;Логотип</source>
        <translation>&amp;Logo</translation>
    </message>
    <message>
        <source>&amp;Наложение логотипа...</source>
        <translation>&amp;Logo overlay...</translation>
    </message>
    <message>
        <source>&amp;Параметры</source>
        <translation>&amp;Options</translation>
    </message>
    <message>
        <source>&amp;О программе</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>&amp;О программе...</source>
        <translation>&amp;About...</translation>
    </message>
    <message>
        <source>В папке %1 нет изображений!</source>
        <translation>The folder %1 holds no pictures!</translation>
    </message>
    <message>
        <source>Изображения вложенных папок берутся, когда включено «Параметры → Включая вложенные папки».</source>
        <translation>Pictures in its sub-folders are taken when “Options → Include subfolders” is on.</translation>
    </message>
    <message>
        <source>Не обработано файлов: %1.</source>
        <translation>Files not processed: %1.</translation>
    </message>
    <message>
        <source>Файлы повреждены, обработано то, что удалось прочитать: %1.</source>
        <translation>Damaged files, processed from what could be decoded: %1.</translation>
    </message>
    <message>
        <source>Нет такого файла или папки: %1</source>
        <translation>No such file or folder: %1</translation>
    </message>
    <message>
        <source>&amp;Предпросмотр</source>
        <translation>Pre&amp;view</translation>
    </message>
    <message>
        <source>&amp;Список файлов…</source>
        <translation>File &amp;list…</translation>
    </message>
    <message>
        <source>&amp;Варианты вывода…</source>
        <translation>Output &amp;variants…</translation>
    </message>
</context>
<context>
    <name>dravonel::MaxFileSizeDialog</name>
    <message>
        <source>Ограничение размера файла</source>
        <translation>File size limit</translation>
    </message>
    <message>
        <source>&amp;Не больше</source>
        <translation>&amp;No larger than</translation>
    </message>
    <message>
        <source>для JPEG, WebP и AVIF</source>
        <translation>for JPEG, WebP and AVIF</translation>
    </message>
    <message>
        <source>В байтах; k — тысячи, M — миллионы: 200k, 2M</source>
        <translation>In bytes; k for thousands, M for millions: 200k, 2M</translation>
    </message>
    <message>
        <source>Размер файла должен быть целым числом байт больше нуля, можно с k (тысячи) или M (миллионы): 200k, 2M!</source>
        <translation>The file size must be a whole number of bytes above zero, optionally with k (thousands) or M (millions): 200k, 2M!</translation>
    </message>
</context>
<context>
    <name>dravonel::NameDialog</name>
    <message>
        <source>Имя файла при выводе</source>
        <translation>Output file name</translation>
    </message>
    <message>
        <source>Выберите способ изменения имени файла</source>
        <translation>Choose how the file name changes</translation>
    </message>
    <message>
        <source>и автоматически добавлять к нему порядковый номер</source>
        <translation>and add a sequence number to it</translation>
    </message>
    <message>
        <source>Предупреждения</source>
        <translation>Warnings</translation>
    </message>
    <message>
        <source>Имя файла не должно содержать: | \ / * &quot; &lt;&gt;!</source>
        <translation>A file name must not contain: | \ / * &quot; &lt;&gt;!</translation>
    </message>
    <message>
        <source>В этом поле могу быть только цифры и _ -!</source>
        <translation>Only digits, _ and - may be typed in this field!</translation>
    </message>
    <message>
        <source>Поле не должно быть пустым!</source>
        <translation>The field must not be empty!</translation>
    </message>
    <message>
        <source>Начальный номер должен быть целым числом!</source>
        <translation>The start number must be a whole number!</translation>
    </message>
    <message>
        <source>Выводить &amp;предупреждение при совпадении имён файлов</source>
        <translation>Warn when file names &amp;match</translation>
    </message>
    <message>
        <source>&amp;Заменять файлы при совпадении имён без предупреждения</source>
        <translation>Replace files with matching names with&amp;out warning</translation>
    </message>
</context>
<context>
    <name>dravonel::NameTemplateDialog</name>
    <message>
        <source>Шаблон имени файла</source>
        <translation>File name template</translation>
    </message>
    <message>
        <source>&amp;Использовать шаблон</source>
        <translation>&amp;Use a template</translation>
    </message>
    <message>
        <source>&amp;Шаблон:</source>
        <translation>&amp;Template:</translation>
    </message>
    <message>
        <source>{name} — имя исходного файла, {folder} — его папка
{n} — номер по порядку, {n:03} — номер из трёх цифр
{width}, {height} — ширина и высота результата
{date} — дата съёмки или файла, {date:%Y%m%d} — в своём виде
{camera} — модель камеры</source>
        <translation>{name}: the source file&apos;s name, {folder}: its folder
{n}: the number in order, {n:03}: the number with three digits
{width}, {height}: the result&apos;s width and height
{date}: the capture or file date, {date:%Y%m%d}: in a form of your own
{camera}: the camera model</translation>
    </message>
</context>
<context>
    <name>dravonel::OptionsMenu</name>
    <message>
        <source>Поворачивать фото по EXIF</source>
        <translation>Turn photos upright by EXIF</translation>
    </message>
    <message>
        <source>Преобразовывать цвета в sRGB</source>
        <translation>Convert colours to sRGB</translation>
    </message>
    <message>
        <source>Сохранять метаданные EXIF</source>
        <translation>Keep EXIF metadata</translation>
    </message>
    <message>
        <source>Сохранять координаты GPS</source>
        <translation>Keep GPS position</translation>
    </message>
    <message>
        <source>Сохранять прозрачность (PNG, TIFF, TGA, BMP 32, ICO)</source>
        <translation>Keep transparency (PNG, TIFF, TGA, BMP 32, ICO)</translation>
    </message>
    <message>
        <source>Только уменьшать</source>
        <translation>Shrink only</translation>
    </message>
    <message>
        <source>Включая вложенные папки</source>
        <translation>Include subfolders</translation>
    </message>
    <message>
        <source>Нет (как в окне формата)</source>
        <translation>None (as in the format window)</translation>
    </message>
    <message>
        <source>WebP без потерь</source>
        <translation>WebP lossless</translation>
    </message>
    <message>
        <source>Формат вывода: WebP/AVIF (заменяет выбор в окне формата)</source>
        <translation>Output format: WebP/AVIF (replaces the format window&apos;s choice)</translation>
    </message>
    <message>
        <source>Не останавливаться на ошибках</source>
        <translation>Do not stop on errors</translation>
    </message>
    <message>
        <source>Отказываться от повреждённых файлов</source>
        <translation>Refuse damaged files</translation>
    </message>
    <message>
        <source>&amp;Быстрое уменьшение (JPEG)</source>
        <translation>&amp;Fast shrinking (JPEG)</translation>
    </message>
    <message>
        <source>Сохранять &amp;дату файла</source>
        <translation>Keep the file &amp;date</translation>
    </message>
    <message>
        <source>Дата &amp;съёмки из EXIF</source>
        <translation>&amp;Capture date from EXIF</translation>
    </message>
    <message>
        <source>Пользовательский &amp;размер</source>
        <translation>Custom si&amp;ze</translation>
    </message>
    <message>
        <source>&amp;Растянуть</source>
        <translation>&amp;Stretch</translation>
    </message>
    <message>
        <source>&amp;Вписать</source>
        <translation>&amp;Fit</translation>
    </message>
    <message>
        <source>&amp;Заполнить с обрезкой</source>
        <translation>Fill and c&amp;rop</translation>
    </message>
    <message>
        <source>Вписать с &amp;полями</source>
        <translation>Fit and &amp;pad</translation>
    </message>
    <message>
        <source>&amp;Обрезка</source>
        <translation>Cr&amp;op</translation>
    </message>
    <message>
        <source>По &amp;центру</source>
        <translation>&amp;Centre</translation>
    </message>
    <message>
        <source>&amp;Умная (по деталям)</source>
        <translation>&amp;Smart (by detail)</translation>
    </message>
    <message>
        <source>&amp;Шаблон имени...</source>
        <translation>Name &amp;template...</translation>
    </message>
    <message>
        <source>Ограничить размер &amp;файла...</source>
        <translation>&amp;Limit the file size...</translation>
    </message>
</context>
<context>
    <name>dravonel::OutputVariantsDialog</name>
    <message>
        <source>Варианты вывода</source>
        <translation>Output variants</translation>
    </message>
    <message>
        <source>Пресет</source>
        <translation>Preset</translation>
    </message>
    <message>
        <source>Папка</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>Отмеченные пресеты записываются из одного чтения каждого файла,
каждый в свою папку внутри папки-получателя.
Пробел отмечает пресет, F2 меняет папку.</source>
        <translation>Ticked presets are written from one reading of each file,
each into its own folder inside the destination folder.
Space ticks a preset, F2 changes its folder.</translation>
    </message>
</context>
<context>
    <name>dravonel::OverwriteDialog</name>
    <message>
        <source>
Файл с таким именем существует!

Заменить?</source>
        <translation>
A file with this name exists!

Replace it?</translation>
    </message>
    <message>
        <source>Больше не &amp;спрашивать до конца процесса</source>
        <translation>&amp;Don&apos;t ask again until the run ends</translation>
    </message>
    <message>
        <source>&amp;Да</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>&amp;Нет</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>%1 (исходный файл этой обработки)</source>
        <translation>%1 (a source file of this run)</translation>
    </message>
</context>
<context>
    <name>dravonel::PresetsMenu</name>
    <message>
        <source>&amp;Пресеты</source>
        <translation>&amp;Presets</translation>
    </message>
    <message>
        <source>&amp;Сохранить как пресет…</source>
        <translation>&amp;Save as preset…</translation>
    </message>
    <message>
        <source>&amp;Удалить пресет…</source>
        <translation>&amp;Delete preset…</translation>
    </message>
    <message>
        <source>Имя пресета:</source>
        <translation>Preset name:</translation>
    </message>
    <message>
        <source>Удалить пресет:</source>
        <translation>Delete preset:</translation>
    </message>
    <message>
        <source>Сохранённых пресетов нет.</source>
        <translation>There are no saved presets.</translation>
    </message>
    <message>
        <source>Пресет «%1» уже есть. Заменить его?</source>
        <translation>Preset “%1” already exists. Replace it?</translation>
    </message>
    <message>
        <source>«%1» — встроенный пресет, его нельзя заменить. Выберите другое имя.</source>
        <translation>“%1” is a built-in preset and cannot be replaced. Choose another name.</translation>
    </message>
    <message>
        <source>Пресет «%1» не применён: %2</source>
        <translation>Preset “%1” was not applied: %2</translation>
    </message>
    <message>
        <source>Пресет «%1» не сохранён: %2</source>
        <translation>Preset “%1” was not saved: %2</translation>
    </message>
    <message>
        <source>Пресет «%1» не удалён: %2</source>
        <translation>Preset “%1” was not deleted: %2</translation>
    </message>
    <message>
        <source>Введите имя пресета.</source>
        <translation>Enter a name for the preset.</translation>
    </message>
    <message>
        <source>Имя пресета длиннее %1 знаков.</source>
        <translation>The preset name is longer than %1 characters.</translation>
    </message>
    <message>
        <source>Имя пресета не может начинаться с точки.</source>
        <translation>A preset name cannot begin with a dot.</translation>
    </message>
    <message>
        <source>Имя пресета не может начинаться или кончаться пробелом.</source>
        <translation>A preset name cannot begin or end with a space.</translation>
    </message>
    <message>
        <source>В имени пресета могут быть только буквы, цифры, пробелы и знаки «-», «_», «.».</source>
        <translation>A preset name may hold only letters, digits, spaces and “-”, “_”, “.”.</translation>
    </message>
</context>
<context>
    <name>dravonel::PreviewWindow</name>
    <message>
        <source>Предпросмотр</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>&amp;Файл:</source>
        <translation>&amp;File:</translation>
    </message>
    <message>
        <source>&amp;Рядом</source>
        <translation>&amp;Side by side</translation>
    </message>
    <message>
        <source>&amp;Шторка</source>
        <translation>S&amp;plit</translation>
    </message>
    <message>
        <source>&amp;Вписать в окно</source>
        <translation>Fit to &amp;window</translation>
    </message>
    <message>
        <source>&amp;100 %</source>
        <translation>&amp;100 %</translation>
    </message>
    <message>
        <source>Граница шторки</source>
        <translation>Split position</translation>
    </message>
    <message>
        <source>%1 байт</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>%1 КБ</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>%1 МБ</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>Нет выбранных файлов</source>
        <translation>No files picked</translation>
    </message>
    <message>
        <source>Результат: вычисляется...</source>
        <translation>Result: computing...</translation>
    </message>
    <message>
        <source>Исходный: —</source>
        <translation>Source: —</translation>
    </message>
    <message>
        <source>Исходный: %1 × %2</source>
        <translation>Source: %1 × %2</translation>
    </message>
    <message>
        <source>Результат: %1</source>
        <translation>Result: %1</translation>
    </message>
    <message>
        <source>Результат: %1 × %2, %3</source>
        <translation>Result: %1 × %2, %3</translation>
    </message>
</context>
<context>
    <name>dravonel::RunSummaryBox</name>
    <message>
        <source>Записано: %1, пропущено: %2, с ошибками: %3 за %4 с</source>
        <translation>Written: %1, skipped: %2, failed: %3 in %4 s</translation>
    </message>
    <message>
        <source>Показать &amp;ошибки</source>
        <translation>Show &amp;failures</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>dravonel::SizeDialog</name>
    <message>
        <source>Размер изображения</source>
        <translation>Picture size</translation>
    </message>
    <message>
        <source>В этом поле должны быть только цифры!</source>
        <translation>Only digits may be typed in this field!</translation>
    </message>
    <message>
        <source>Поле не должно быть пустым или равно нулю!</source>
        <translation>The field must not be empty or zero!</translation>
    </message>
    <message>
        <source>В поле должно быть целое число от 1 до %1!</source>
        <translation>The field must hold a whole number from 1 to %1!</translation>
    </message>
    <message>
        <source>&amp;Ширина:</source>
        <translation>&amp;Width:</translation>
    </message>
    <message>
        <source>&amp;Высота:</source>
        <translation>&amp;Height:</translation>
    </message>
</context>
<context>
    <name>messages</name>
    <message>
        <source>Нет изображений для обработки или не выбрана папка-получатель!</source>
        <translation>No pictures to process, or no destination folder chosen!</translation>
    </message>
    <message>
        <source>Продолжить обработку других файлов?</source>
        <translation>Continue processing the other files?</translation>
    </message>
    <message>
        <source>Невозможно загрузить файл логотипа!</source>
        <translation>Cannot load the logo file!</translation>
    </message>
    <message>
        <source>Невозможно загрузить файл %1!</source>
        <translation>Cannot load file %1!</translation>
    </message>
    <message>
        <source>Ошибка изменения размера файла %1!</source>
        <translation>Error resizing file %1!</translation>
    </message>
    <message>
        <source>Невозможно записать файл %1</source>
        <translation>Cannot write file %1</translation>
    </message>
    <message>
        <source>Начальный номер &quot;%1&quot; не является целым числом!</source>
        <translation>The start number &quot;%1&quot; is not a whole number!</translation>
    </message>
    <message>
        <source>Недопустимое имя файла &quot;%1&quot;: имя не может содержать &quot;/&quot; или быть &quot;.&quot; или &quot;..&quot;!</source>
        <translation>Invalid file name &quot;%1&quot;: a name cannot contain &quot;/&quot; or be &quot;.&quot; or &quot;..&quot;!</translation>
    </message>
    <message>
        <source>Файл %1 не уменьшается до заданного размера!</source>
        <translation>File %1 does not fit the set file size!</translation>
    </message>
    <message>
        <source>Шаблон имени не годится: %1</source>
        <translation>The name template cannot be used: %1</translation>
    </message>
    <message>
        <source>Варианты вывода не годятся: %1</source>
        <translation>The output variants cannot be used: %1</translation>
    </message>
</context>
</TS>
