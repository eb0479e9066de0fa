#pragma once
// A label that shows a value (the list position, a camera's model ...) next to a caption. A
// screen reader reads its accessible name as the name and what it shows as its value and
// description, rather than the bare "1/3" that Qt reads for a plain label, and hears when the
// value changes.

class QLabel;

namespace seekmark {

// Makes `label` a value label named `name` (nothing: the name the form gave it).
void MakeValueLabel(QLabel* label, const char* name);

} // namespace seekmark
