<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>qelundo</name>
    <message>
        <source>&amp;Undo</source>
        <comment>$$$/qelundo/Undo</comment>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <comment>$$$/qelundo/Redo</comment>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>&amp;Undo %1</source>
        <comment>$$$/qelundo/qt/UndoPattern</comment>
        <translation>%1 &amp;rückgängig machen</translation>
    </message>
    <message>
        <source>&amp;Redo %1</source>
        <comment>$$$/qelundo/qt/RedoPattern</comment>
        <translation>%1 &amp;wiederholen</translation>
    </message>
    <message>
        <source>&lt;empty&gt;</source>
        <comment>$$$/qelundo/qt/EmptyRow</comment>
        <translation>&lt;leer&gt;</translation>
    </message>
</context>
</TS>
