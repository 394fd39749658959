#pragma once
// Makes the quiz screen's component types known to scene files.
void RegisterQuizComponents();
