<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Editor</name>
    <message><source>Add Rectangle</source><translation>Rechteck hinzufügen</translation></message>
    <message><source>Add Ellipse</source><translation>Ellipse hinzufügen</translation></message>
    <message><source>Delete</source><translation>Löschen</translation></message>
    <message><source>Recolour</source><translation>Umfärben</translation></message>
    <message><source>Move</source><translation>Verschieben</translation></message>
    <message><source>Move to Other Drawing</source><translation>In andere Zeichnung verschieben</translation></message>
    <message><source>Move from Other Drawing</source><translation>Aus anderer Zeichnung verschoben</translation></message>
    <message><source>Blur</source><translation>Weichzeichnen</translation></message>
</context>
<context>
    <name>shapes::EditorWindow</name>
    <message><source>&amp;File</source><translation>&amp;Datei</translation></message>
    <message><source>&amp;Edit</source><translation>&amp;Bearbeiten</translation></message>
    <message><source>&amp;Shapes</source><translation>&amp;Formen</translation></message>
    <message><source>&amp;Language</source><translation>&amp;Sprache</translation></message>
    <message><source>Edit</source><translation>Bearbeiten</translation></message>
    <message><source>History</source><translation>Verlauf</translation></message>
    <message><source>&amp;New Drawing</source><translation>&amp;Neue Zeichnung</translation></message>
    <message><source>&amp;Save</source><translation>&amp;Speichern</translation></message>
    <message><source>Re&amp;vert to Saved</source><translation>&amp;Zurück zum Gespeicherten</translation></message>
    <message><source>Add &amp;Rectangle</source><translation>&amp;Rechteck hinzufügen</translation></message>
    <message><source>Add &amp;Ellipse</source><translation>&amp;Ellipse hinzufügen</translation></message>
    <message><source>Re&amp;colour</source><translation>&amp;Umfärben</translation></message>
    <message><source>&amp;Delete</source><translation>&amp;Löschen</translation></message>
    <message><source>&amp;Move to Other Drawing</source><translation>In andere Zeichnung &amp;verschieben</translation></message>
    <message><source>Cannot undo the move: %1 has changed since; undo there first</source><translation>Das Verschieben lässt sich nicht rückgängig machen: %1 wurde seitdem geändert; dort zuerst rückgängig machen</translation></message>
    <message><source>The move can no longer be undone</source><translation>Das Verschieben lässt sich nicht mehr rückgängig machen</translation></message>
    <message><source>The other drawing</source><translation>Die andere Zeichnung</translation></message>
    <message><source>&amp;German</source><translation>&amp;Deutsch</translation></message>
    <message><source>Undo</source><translation>Rückgängig</translation></message>
    <message><source>Redo</source><translation>Wiederholen</translation></message>
    <message><source>Undo limit for new drawings:</source><translation>Rückgängig-Grenze für neue Zeichnungen:</translation></message>
    <message><source>unlimited</source><translation>unbegrenzt</translation></message>
    <message><source>&amp;Blur</source><translation>&amp;Weichzeichnen</translation></message>
    <message><source>Undo memory of each drawing:</source><translation>Rückgängig-Speicher je Zeichnung:</translation></message>
    <message><source> MB</source><translation> MB</translation></message>
    <message><source>Undo: %1 MB of %2 MB</source><translation>Rückgängig: %1 MB von %2 MB</translation></message>
    <message><source>Undo: %1 MB</source><translation>Rückgängig: %1 MB</translation></message>
    <message><source>%1[*] - qelundo shapes</source><translation>%1[*] - qelundo Formen</translation></message>
    <message><source>no drawing</source><translation>keine Zeichnung</translation></message>
    <message><source>Saved %1</source><translation>%1 gespeichert</translation></message>
    <message><source>The step failed: %1</source><translation>Der Schritt ist fehlgeschlagen: %1</translation></message>
</context>
</TS>
