// The COM headers expect <windows.h> before them, so their order is kept by hand.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
// clang-format on

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/boot_time.h"
#include "platform/process.h"
#include "platform/windows/win32.h"

namespace platform {
namespace {

// Owns one COM interface pointer.
class Dispatch {
 public:
  Dispatch() = default;
  explicit Dispatch(IDispatch* pointer) : pointer_(pointer) {}
  Dispatch(const Dispatch&) = delete;
  Dispatch& operator=(const Dispatch&) = delete;
  Dispatch(Dispatch&& other) noexcept : pointer_(other.pointer_) { other.pointer_ = nullptr; }
  Dispatch& operator=(Dispatch&& other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~Dispatch() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  IDispatch* get() const { return pointer_; }
  IDispatch** out() { return &pointer_; }

 private:
  IDispatch* pointer_ = nullptr;
};

// Owns one VARIANT.
class Variant {
 public:
  Variant() { VariantInit(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&value_); }
  VARIANT* get() { return &value_; }
  const VARIANT& value() const { return value_; }

 private:
  VARIANT value_;
};

// Balances a successful CoInitializeEx on the calling thread.
class ComApartment {
 public:
  ComApartment() {
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    owned_ = SUCCEEDED(result);
    // Another threading model already set up on this thread still lets us use COM.
    usable_ = owned_ || result == RPC_E_CHANGED_MODE;
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (owned_) CoUninitialize();
  }
  bool usable() const { return usable_; }

 private:
  bool owned_ = false;
  bool usable_ = false;
};

// Calls the member `name` of `object` (a method or a property get) with `arguments` in their
// natural order; false when COM refuses.
bool invoke(IDispatch* object, const wchar_t* name, WORD kind, std::vector<VARIANT> arguments,
            Variant& result) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return false;
  // IDispatch takes its arguments last to first.
  std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
  DISPPARAMS parameters{reversed.empty() ? nullptr : reversed.data(), nullptr,
                        static_cast<UINT>(reversed.size()), 0};
  return SUCCEEDED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &parameters,
                                  result.get(), nullptr, nullptr));
}

bool get_object(IDispatch* object, const wchar_t* name, WORD kind, std::vector<VARIANT> arguments,
                Dispatch& out) {
  Variant result;
  if (!invoke(object, name, kind, std::move(arguments), result)) return false;
  if (result.value().vt != VT_DISPATCH || result.value().pdispVal == nullptr) return false;
  result.value().pdispVal->AddRef();
  out = Dispatch(result.value().pdispVal);
  return true;
}

// Runs `command_line` through the shell object's Exec and reads its StdOut with ReadAll.
std::optional<std::string> exec_through_shell(const std::string& command_line) {
  ComApartment apartment;
  if (!apartment.usable()) return std::nullopt;
  CLSID shell_class{};
  // Without the shell object registered the facility is absent: no boot time, no attempt.
  if (FAILED(CLSIDFromProgID(L"WScript.Shell", &shell_class))) return std::nullopt;
  Dispatch shell;
  if (FAILED(CoCreateInstance(shell_class, nullptr, CLSCTX_ALL, IID_IDispatch,
                              reinterpret_cast<void**>(shell.out())))) {
    return std::nullopt;
  }
  BSTR command = SysAllocString(win32::widen(command_line).c_str());
  if (command == nullptr) return std::nullopt;
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = command;
  Dispatch exec;
  bool started = get_object(shell.get(), L"Exec", DISPATCH_METHOD, {argument}, exec);
  VariantClear(&argument);
  if (!started) return std::nullopt;

  // ReadAll would wait for ever on a child that never ends; the boot time is one short line, so
  // waiting for the end first cannot fill the pipe.
  auto deadline = std::chrono::steady_clock::now() + QUERY_TIME_LIMIT;
  while (true) {
    Variant status;
    if (!invoke(exec.get(), L"Status", DISPATCH_PROPERTYGET, {}, status)) return std::nullopt;
    Variant as_int;
    if (FAILED(VariantChangeType(as_int.get(), status.get(), 0, VT_I4))) return std::nullopt;
    if (as_int.value().lVal != 0) break;  // 0 is WshRunning
    if (std::chrono::steady_clock::now() >= deadline) {
      Variant ignored;
      invoke(exec.get(), L"Terminate", DISPATCH_METHOD, {}, ignored);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Dispatch standard_output;
  if (!get_object(exec.get(), L"StdOut", DISPATCH_PROPERTYGET, {}, standard_output)) {
    return std::nullopt;
  }
  Variant text;
  if (!invoke(standard_output.get(), L"ReadAll", DISPATCH_METHOD, {}, text)) return std::nullopt;
  if (text.value().vt != VT_BSTR || text.value().bstrVal == nullptr) return std::nullopt;
  return win32::narrow(std::wstring_view(text.value().bstrVal, SysStringLen(text.value().bstrVal)));
}

}  // namespace

std::optional<LocalDateTime> last_boot_time_local() {
  return boot_time_through_shell(exec_through_shell);
}

}  // namespace platform
