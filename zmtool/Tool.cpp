#include "zmtool/Tool.h"

#include <cstdlib>

#include "zmtool/PicFiles.h"

void Complain(std::string_view message) {
  std::fflush(stdout);
  std::string line = "zmtool: ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void Fail(int code, std::string_view message) {
  Complain(message);
  Finish(code);
}

void FailUsage(std::string_view subcommand, std::string_view message) {
  std::string text(message);
  text += "\n(zmtool ";
  text += subcommand;
  text += " --help tells more)";
  Fail(kExitUsage, text);
}

// The close is checked too: some file systems (NFS) report a failed write
// only then.
void Finish(int code) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::fclose(stdout) != 0) {
    std::fputs("zmtool: cannot write to standard output\n", stderr);
    std::exit(kExitOutput);
  }
  std::exit(code);
}

ArgWalk MakeArgWalk(int argc, char** argv) {
  ArgWalk walk;
  for (int i = 0; i < argc; ++i) walk.args.emplace_back(argv[i]);
  return walk;
}

bool AtEnd(const ArgWalk& walk) {
  return walk.next >= walk.args.size();
}

bool NextIsOption(ArgWalk& walk, std::string& name, std::string& inline_value, bool& has_inline) {
  if (AtEnd(walk) || walk.options_ended) return false;
  const std::string& arg = walk.args[walk.next];
  if (arg == "--") {
    walk.options_ended = true;
    ++walk.next;
    return false;
  }
  if (arg.size() < 2 || arg[0] != '-') return false;
  ++walk.next;
  const std::size_t equals = arg.find('=');
  has_inline = arg.starts_with("--") && equals != std::string::npos;
  name = has_inline ? arg.substr(0, equals) : arg;
  inline_value = has_inline ? arg.substr(equals + 1) : "";
  return true;
}

std::string TakeArgument(ArgWalk& walk) {
  return walk.args[walk.next++];
}

std::string OptionValue(ArgWalk& walk, std::string_view subcommand, const std::string& name,
                        const std::string& inline_value, bool has_inline) {
  if (has_inline) return inline_value;
  if (AtEnd(walk)) FailUsage(subcommand, "option " + name + " needs a value");
  return TakeArgument(walk);
}

bool OpenAndDetect(const std::string& name, OpenedFile& opened) {
  std::string error;
  if (!OpenInputFile(opened.file, name, error)) {
    Complain(name + ": " + error);
    return false;
  }
  std::string why;
  opened.kind = DetectFileKind(opened.file, why);
  if (opened.kind == FileKind::kUnknown) {
    Complain(name + ": " + why);
    CloseInputFile(opened.file);
    return false;
  }
  return true;
}

void PutText(std::FILE* out, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

void FailSameFile(const std::string& output, const std::string& input) {
  Fail(kExitUsage,
       output + ": is the same file as the input " + input + "; zmtool never changes its inputs");
}
