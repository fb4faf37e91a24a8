#pragma once

// Each subcommand takes the arguments after its name and returns the exit
// code.
int RunInfo(int argc, char** argv);
int RunCheck(int argc, char** argv);
int RunDump(int argc, char** argv);
int RunPlot(int argc, char** argv);
int RunImport(int argc, char** argv);
int RunExport(int argc, char** argv);
int RunShape(int argc, char** argv);
int RunView(int argc, char** argv);
