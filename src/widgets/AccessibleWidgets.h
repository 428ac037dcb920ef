#pragma once

namespace kvtt {

// Makes the painted controls known to assistive technology (screen readers, UI automation):
// the tab control as a list of page tabs that can be selected, the battery gauge as a value
// from 0 to 100 %, the lamps and switch pictures as graphics whose description is their
// state. Every painted control calls it when it is made; it acts once.
void installAccessibleWidgets();

} // namespace kvtt
