<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>MainWindow</name>
    <message numerus="yes">
        <source>This save would replace %n read-only file(s): %1.
Replace them anyway? They keep their permissions; No leaves every file as it is.</source>
        <translation>
            <numerusform>This save would replace %n read-only file: %1.
Replace it anyway? It keeps its permissions; No leaves every file as it is.</numerusform>
            <numerusform>This save would replace %n read-only files: %1.
Replace them anyway? They keep their permissions; No leaves every file as it is.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PrintPreview</name>
    <message numerus="yes">
        <source>%n picture(s) of this layout cannot be read and show as missing: %1.</source>
        <translation>
            <numerusform>%n picture of this layout cannot be read and shows as missing: %1.</numerusform>
            <numerusform>%n pictures of this layout cannot be read and show as missing: %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n value(s) of this layout lay beyond what a page can hold and were brought within it.</source>
        <translation>
            <numerusform>%n value of this layout lay beyond what a page can hold and was brought within it.</numerusform>
            <numerusform>%n values of this layout lay beyond what a page can hold and were brought within it.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message numerus="yes">
        <source>%n picture(s) in %1 cannot be read and were kept as they are; the layers drawn on were saved beside them under new names: %2.</source>
        <translation>
            <numerusform>%n picture in %1 cannot be read and was kept as it is; the layer drawn on was saved beside it under a new name: %2.</numerusform>
            <numerusform>%n pictures in %1 cannot be read and were kept as they are; the layers drawn on were saved beside them under new names: %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picture(s) in %1 changed on disk since the storyboard was opened: %2.
Their layers were not drawn on, so the storyboard was saved naming the pictures as they are now, and shows them so when it is opened again.</source>
        <translation>
            <numerusform>%n picture in %1 changed on disk since the storyboard was opened: %2.
Its layer was not drawn on, so the storyboard was saved naming the picture as it is now, and shows it so when it is opened again.</numerusform>
            <numerusform>%n pictures in %1 changed on disk since the storyboard was opened: %2.
Their layers were not drawn on, so the storyboard was saved naming the pictures as they are now, and shows them so when it is opened again.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picture(s) in %1 were missing when their layers first needed them, after the storyboard was opened; those layers showed blank, and were saved with what was drawn on them: %2.</source>
        <translation>
            <numerusform>%n picture in %1 was missing when its layer first needed it, after the storyboard was opened; that layer showed blank, and was saved with what was drawn on it: %2.</numerusform>
            <numerusform>%n pictures in %1 were missing when their layers first needed them, after the storyboard was opened; those layers showed blank, and were saved with what was drawn on them: %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picture(s) in %1 could not be read when the storyboard was opened and were kept as they are; the layers drawn on were saved beside them under new names: %2.</source>
        <translation>
            <numerusform>%n picture in %1 could not be read when the storyboard was opened and was kept as it is; the layer drawn on was saved beside it under a new name: %2.</numerusform>
            <numerusform>%n pictures in %1 could not be read when the storyboard was opened and were kept as they are; the layers drawn on were saved beside them under new names: %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picture(s) in %1 are other files than the ones their layers were read from or last saved as; they were kept as they are, and the layers were saved beside them under new names: %2.</source>
        <translation>
            <numerusform>%n picture in %1 is another file than the one its layer was read from or last saved as; it was kept as it is, and the layer was saved beside it under a new name: %2.</numerusform>
            <numerusform>%n pictures in %1 are other files than the ones their layers were read from or last saved as; they were kept as they are, and the layers were saved beside them under new names: %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picture(s) in %1 were missing when the storyboard was opened and are back; they were kept as they are, and the layers drawn on were saved beside them under new names: %2.</source>
        <translation>
            <numerusform>%n picture in %1 was missing when the storyboard was opened and is back; it was kept as it is, and the layer drawn on was saved beside it under a new name: %2.</numerusform>
            <numerusform>%n pictures in %1 were missing when the storyboard was opened and are back; they were kept as they are, and the layers drawn on were saved beside them under new names: %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picture(s) cannot be read and were not copied into %1: %2.
Their layers show blank in %3.</source>
        <translation>
            <numerusform>%n picture cannot be read and was not copied into %1: %2.
Its layer shows blank in %3.</numerusform>
            <numerusform>%n pictures cannot be read and were not copied into %1: %2.
Their layers show blank in %3.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Cannot save %1 now: %2 and has not finished within %n second(s).
Nothing was changed; save again once it has finished.</source>
        <translation>
            <numerusform>Cannot save %1 now: %2 and has not finished within %n second.
Nothing was changed; save again once it has finished.</numerusform>
            <numerusform>Cannot save %1 now: %2 and has not finished within %n seconds.
Nothing was changed; save again once it has finished.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Cannot open %1 now: %2 and has not finished within %n second(s).
Open it again once it has finished.</source>
        <translation>
            <numerusform>Cannot open %1 now: %2 and has not finished within %n second.
Open it again once it has finished.</numerusform>
            <numerusform>Cannot open %1 now: %2 and has not finished within %n seconds.
Open it again once it has finished.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picture(s) missing: %1</source>
        <translation>
            <numerusform>%n picture missing: %1</numerusform>
            <numerusform>%n pictures missing: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picture(s) cannot be read: %1</source>
        <translation>
            <numerusform>%n picture cannot be read: %1</numerusform>
            <numerusform>%n pictures cannot be read: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n sound(s) missing or unreadable: %1</source>
        <translation>
            <numerusform>%n sound missing or unreadable: %1</numerusform>
            <numerusform>%n sounds missing or unreadable: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) that an interrupted save had set aside were found in %1 without the record of that save; they may hold pictures as they were saved before it, and were kept: %2.</source>
        <translation>
            <numerusform>%n file that an interrupted save had set aside was found in %1 without the record of that save; it may hold a picture as it was saved before it, and was kept: %2.</numerusform>
            <numerusform>%n files that an interrupted save had set aside were found in %1 without the record of that save; they may hold pictures as they were saved before it, and were kept: %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picture(s) that an interrupted save had set aside were found in %1 without the record of that save, and went back to their names, where their layers show them again: %2.</source>
        <translation>
            <numerusform>%n picture that an interrupted save had set aside was found in %1 without the record of that save, and went back to its name, where its layer shows it again: %2.</numerusform>
            <numerusform>%n pictures that an interrupted save had set aside were found in %1 without the record of that save, and went back to their names, where their layers show them again: %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picture(s) that an interrupted save had set aside were found in %1 without the record of that save; they may hold pictures as they were saved before it, and were kept beside the files that have their names now: %2.</source>
        <translation>
            <numerusform>%n picture that an interrupted save had set aside was found in %1 without the record of that save; it may hold a picture as it was saved before it, and was kept beside the file that has its name now: %2.</numerusform>
            <numerusform>%n pictures that an interrupted save had set aside were found in %1 without the record of that save; they may hold pictures as they were saved before it, and were kept beside the files that have their names now: %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 and %n more</source>
        <translation>
            <numerusform>%1 and %n more</numerusform>
            <numerusform>%1 and %n more</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The last save of %1 was interrupted after the new version was complete. Its last steps have been done but one: %n older picture(s) it had set aside cannot be removed (%2): %3.</source>
        <translation>
            <numerusform>The last save of %1 was interrupted after the new version was complete. Its last steps have been done but one: %n older picture it had set aside cannot be removed (%2): %3.</numerusform>
            <numerusform>The last save of %1 was interrupted after the new version was complete. Its last steps have been done but one: %n older pictures it had set aside cannot be removed (%2): %3.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The last save of %1 was interrupted before the new version was complete. It has been undone, but %n picture(s) it had set aside are missing from the folder %2: %3.</source>
        <translation>
            <numerusform>The last save of %1 was interrupted before the new version was complete. It has been undone, but %n picture it had set aside is missing from the folder %2: %3.</numerusform>
            <numerusform>The last save of %1 was interrupted before the new version was complete. It has been undone, but %n pictures it had set aside are missing from the folder %2: %3.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picture(s) it had set aside are missing from the folder %1: %2.</source>
        <translation>
            <numerusform>%n picture it had set aside is missing from the folder %1: %2.</numerusform>
            <numerusform>%n pictures it had set aside are missing from the folder %1: %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) found where it had set pictures aside are not the ones it set aside (changed or replaced since), and were kept under names of their own in the folder %1: %2.</source>
        <translation>
            <numerusform>%n file found where it had set a picture aside is not the one it set aside (changed or replaced since), and was kept under a name of its own in the folder %1: %2.</numerusform>
            <numerusform>%n files found where it had set pictures aside are not the ones it set aside (changed or replaced since), and were kept under names of their own in the folder %1: %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picture(s) stay as that save wrote them: %1.</source>
        <translation>
            <numerusform>%n picture stays as that save wrote it: %1.</numerusform>
            <numerusform>%n pictures stay as that save wrote them: %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picture(s) that an interrupted save had set aside were found in %1 without the record of that save, and went back to their names: %2.</source>
        <translation>
            <numerusform>%n picture that an interrupted save had set aside was found in %1 without the record of that save, and went back to its name: %2.</numerusform>
            <numerusform>%n pictures that an interrupted save had set aside were found in %1 without the record of that save, and went back to their names: %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The layers drawn on since the storyboard was opened were saved over %n of them: %1.</source>
        <translation>
            <numerusform>The layer drawn on since the storyboard was opened was saved over %n of them: %1.</numerusform>
            <numerusform>The layers drawn on since the storyboard was opened were saved over %n of them: %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n of them show(s) in their layers once the storyboard is opened again: %1.</source>
        <translation>
            <numerusform>%n of them shows in its layer once the storyboard is opened again: %1.</numerusform>
            <numerusform>%n of them show in their layers once the storyboard is opened again: %1.</numerusform>
        </translation>
    </message>
</context>
</TS>
