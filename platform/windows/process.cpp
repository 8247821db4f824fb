#include "platform/process.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/windows/win32.h"

namespace platform {
namespace {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  void reset() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// Quotes one argument so that the child's command-line parser (the C runtime's rules, which
// PowerShell follows too) gives it back unchanged.
std::wstring quote_argument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  for (auto it = argument.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != argument.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == argument.end()) {
      quoted.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted.push_back(*it);
  }
  quoted.push_back(L'"');
  return quoted;
}

void drain(HANDLE pipe, std::string& sink) {
  char buffer[1 << 16];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    sink.append(buffer, read);
  }
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& arguments,
                          std::optional<std::chrono::milliseconds> time_limit,
                          const std::filesystem::path& working_directory) {
  if (arguments.empty()) throw hushlog::Error("cannot start a process: no program given");
  const std::string& program = arguments.front();
  std::string start_context = "cannot start '" + program + "'";
  // CreateProcessW wants a full path for the child's directory; empty keeps ours. The path is
  // handled as UTF-16 throughout, so no code-page conversion can fail on its characters.
  std::wstring child_directory;
  if (!working_directory.empty()) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(working_directory, error);
    child_directory = (error ? working_directory : full).wstring();
    start_context += " in '" + win32::narrow(child_directory) + "'";
  }

  std::wstring command_line;
  for (const auto& argument : arguments) {
    if (!command_line.empty()) command_line += L' ';
    command_line += quote_argument(win32::widen(argument));
  }

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle out_read, out_write, err_read, err_write;
  if (!CreatePipe(out_read.out(), out_write.out(), &inheritable, 0) ||
      !CreatePipe(err_read.out(), err_write.out(), &inheritable, 0)) {
    win32::throw_error(start_context, GetLastError());
  }
  SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
  Handle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inheritable, OPEN_EXISTING, 0, nullptr));
  if (null_input.get() == INVALID_HANDLE_VALUE) win32::throw_error(start_context, GetLastError());

  // Only these three handles reach the child, so a child started at the same moment by another
  // thread cannot inherit our pipe ends and keep them open.
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<char> list_storage(list_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &list_size)) {
    win32::throw_error(start_context, GetLastError());
  }
  HANDLE inherited[3] = {null_input.get(), out_write.get(), err_write.get()};
  UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                            sizeof inherited, nullptr, nullptr);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_input.get();
  startup.StartupInfo.hStdOutput = out_write.get();
  startup.StartupInfo.hStdError = err_write.get();
  startup.lpAttributeList = attributes;

  // A job holds the child and whatever it starts, so the time limit can end them all.
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (job.get() == nullptr) win32::throw_error(start_context, GetLastError());
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(
      nullptr, command_line.data(), nullptr, nullptr, TRUE,
      EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr,
      child_directory.empty() ? nullptr : child_directory.c_str(), &startup.StartupInfo, &process);
  DWORD start_error = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  out_write.reset();
  err_write.reset();
  null_input.reset();
  if (!started) win32::throw_error(start_context, start_error);
  Handle child(process.hProcess);
  Handle main_thread(process.hThread);
  AssignProcessToJobObject(job.get(), child.get());
  ResumeThread(main_thread.get());

  ProcessResult result;
  // One reader per pipe, so a child filling either pipe never waits on us.
  std::thread out_reader(drain, out_read.get(), std::ref(result.standard_output));
  std::thread err_reader(drain, err_read.get(), std::ref(result.error_output));
  DWORD wait_ms = INFINITE;
  if (time_limit) {
    wait_ms = static_cast<DWORD>(std::clamp<long long>(time_limit->count(), 0, INFINITE - 1));
  }
  if (WaitForSingleObject(child.get(), wait_ms) == WAIT_TIMEOUT) {
    result.timed_out = true;
    TerminateJobObject(job.get(), 1);
    WaitForSingleObject(child.get(), INFINITE);
  }
  // Closing the job ends children the program left behind; their pipe ends close with them, so
  // the readers reach the end of both pipes.
  job.reset();
  out_reader.join();
  err_reader.join();
  DWORD exit_code = 0;
  if (!result.timed_out && GetExitCodeProcess(child.get(), &exit_code)) {
    result.exit_status = static_cast<int>(exit_code);
  }
  return result;
}

}  // namespace platform
