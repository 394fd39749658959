#pragma once
// Makes the tab bar's, the missions' and the wallet's component types known to scene files.
void RegisterTasksComponents();
