// The platform's part of the folder lock's tests.
#pragma once

#include <filesystem>

#include "GameFolder.h"

// The game folder named otherwise, as the system still takes it for the same folder (another
// case on Windows, a link on Linux); made if need be.
std::filesystem::path SameFolderByAnotherName(const TGameFolder& AGame);
