// The player's car as sound hears it: the storage, written by the race and by sound.
#include "core/core_player_sound.h"

FieldSoundPlayer g_fieldSoundPlayer;
