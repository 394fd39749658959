/* The Ogg Vorbis decoder of the stb collection, compiled once for the engine. */
#include <stb_vorbis.h>
