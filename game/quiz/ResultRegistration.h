#pragma once
// Makes the level result's component types known to scene files: the result page, the red-packet
// page, the coin-reward page and the reward banner.
void RegisterResultComponents();
