#pragma once
// Makes the ad components known to scene files by name.
void RegisterAdComponents();
