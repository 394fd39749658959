#pragma once
// Makes the animated and image widgets known to scene files (safe to call more than once).
void RegisterAnimatedAndImageWidgets();
