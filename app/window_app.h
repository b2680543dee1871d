#pragma once
// The program start of the window front end.

// Sets up the application, creates and shows the main window, runs the start-up checks and
// the message loop; returns the process's exit code (0, also after a start-up refusal).
int RunWindowApp(int argc, char** argv);
