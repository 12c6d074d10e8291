#pragma once

class QWidget;

// Gives every editable field under `root` (line edits, spin boxes, date
// pickers, combo boxes, text boxes) a name that screen readers announce:
// the label in front of it in its layout (the label of a form row, the
// label to its left in a grid row or a box) becomes its buddy. A field with
// no such label takes its placeholder text or tool tip as its accessible
// name. Names already given are kept. Call it once the form is laid out.
void labelFields(QWidget *root);

// True for the widgets labelFields names: the fields a user types or picks
// a value in (not the line edit inside a spin box or combo box).
bool isEditableField(const QWidget *w);
