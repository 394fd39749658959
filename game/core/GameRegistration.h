#pragma once
// Makes the game's component types known to scene files (managers, pages, dialogs, game widgets).
// Safe to call more than once; the app and the content tools call it at start-up.
void RegisterGameComponents();
