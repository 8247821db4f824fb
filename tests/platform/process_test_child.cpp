// The child program of the Windows process tests: each mode does one thing a real query program
// may do (print, fail, flood both pipes, read its input, wait, start a child of its own).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

void put(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// Starts this program again as "sleep 30000" and returns the new process's id.
DWORD start_sleeper() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" sleep 30000";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process)) {
    std::exit(90);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return process.dwProcessId;
}

}  // namespace

int main(int argc, char** argv) {
  // Text mode would turn each line feed into CR LF; the tests compare bytes.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "print" && argc == 5) {  // print OUT ERR STATUS
    put(stdout, argv[2]);
    put(stderr, argv[3]);
    return std::atoi(argv[4]);
  }
  if (mode == "echo-args") {  // each argument followed by "|"
    for (int i = 2; i < argc; ++i) put(stdout, std::string(argv[i]) + "|");
    return 0;
  }
  if (mode == "flood") {
    put(stderr, std::string(3000000, 'a'));
    put(stdout, std::string(2000000, 'b'));
    put(stderr, std::string(1000000, 'c'));
    return 0;
  }
  if (mode == "count-input") {
    std::size_t count = 0;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) count += n;
    put(stdout, std::to_string(count));
    return 0;
  }
  if (mode == "where") {  // prints the working directory and leaves a file in it
    put(stdout, std::filesystem::current_path().string());
    std::ofstream("made.txt") << "made";
    return 0;
  }
  if (mode == "sleep" && argc >= 3) {  // sleep MILLISECONDS [TEXT]
    if (argc > 3) put(stdout, argv[3]);
    if (argc > 4) {  // closes its outputs early
      std::fclose(stdout);
      std::fclose(stderr);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    return 0;
  }
  if (mode == "start-sleeper") {  // prints the id of a child that sleeps, then waits
    put(stdout, std::to_string(start_sleeper()) + "\n");
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
  }
  put(stderr, "unknown mode\n");
  return 99;
}
