// The setup programs are built without exceptions. The standard library's few error paths
// (a container grown past its limit, memory exhausted) would otherwise bring its whole
// exception machinery into the programs and treble their size; here they end the program,
// as the editor's own rules have it for a small allocation that fails.
#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

[[noreturn]] void EndProgram() {
    MessageBoxA(nullptr, "The program ran out of memory and has to end.", "Setup", MB_OK | MB_ICONSTOP);
    ExitProcess(2);
}

}  // namespace

namespace std {
[[noreturn]] void __throw_bad_alloc() { EndProgram(); }
[[noreturn]] void __throw_bad_array_new_length() { EndProgram(); }
[[noreturn]] void __throw_length_error(const char*) { EndProgram(); }
[[noreturn]] void __throw_logic_error(const char*) { EndProgram(); }
[[noreturn]] void __throw_out_of_range(const char*) { EndProgram(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { EndProgram(); }
[[noreturn]] void __throw_invalid_argument(const char*) { EndProgram(); }
[[noreturn]] void __throw_bad_function_call() { EndProgram(); }
}  // namespace std

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) EndProgram();
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
