#pragma once
// Makes the music and sound components known to scene files by name.
void RegisterAudioComponents();
