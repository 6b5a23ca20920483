/*
 * Looks up a level's prompt in a fixed table by factor index, 0 to 3.
 */
#include "prompts.h"

namespace {

const char* const kPrompt[4] = {
    "Enter the level of factor A:\t",
    "Enter the level of factor B:\t",
    "Enter the level of factor C:\t",
    "Enter the level of factor D:\t",
};

}  // namespace

const char* LevelPrompt(int factor) { return kPrompt[factor]; }
