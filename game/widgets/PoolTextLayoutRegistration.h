#pragma once
// Makes the list tags, the text widgets and the layout and mesh effects known to scene files.
void RegisterPoolTextLayoutWidgets();
