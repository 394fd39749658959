/*
 * Registers the music, sound and spectrum components, which must happen before a scene naming them
 * is loaded.
 */
#include "game/audio/AudioRegistration.h"

#include "game/audio/AudioMgr.h"
#include "game/audio/AudioView.h"
#include "game/audio/RequestMusic.h"

void RegisterAudioComponents() {
    engine::ComponentRegistry::Register<RequestMusic>();
    engine::ComponentRegistry::Register<AudioMgr>();
    engine::ComponentRegistry::Register<AudioView>();
}
