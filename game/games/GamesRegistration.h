#pragma once
// Makes the mini-games' component types known to scene files.
void RegisterGamesComponents();
