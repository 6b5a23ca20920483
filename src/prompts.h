// The prompts for the levels, as the dialogue writes them. Apart from the
// dialogue, so that a reader that recognises a transcript of it (the
// checker's) need not link the dialogue itself.

#ifndef DOE_SIM_PROMPTS_H_
#define DOE_SIM_PROMPTS_H_

// The prompt for the level of factor (0 to 3, A to D), as the dialogue
// writes it: "Enter the level of factor A:\t".
const char* LevelPrompt(int factor);

#endif  // DOE_SIM_PROMPTS_H_
