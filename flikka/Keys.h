#pragma once

// Decides what a waiting key does; runs the exit sequence (statistics,
// exit code 0) unless the show goes on.
void HandleKey();
