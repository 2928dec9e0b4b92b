// The heap of the C library: memory from the end of .bss upwards, never into
// the stack's reserved top of RAM. The firmware itself allocates nothing;
// only the library's formatted output could ask for memory.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>

extern "C" {

// Symbols of the linker script: only their addresses carry meaning.
extern uint8_t _end;             // the end of .bss, where the heap starts
extern uint8_t _estack;          // the end of RAM, where the stack starts
extern uint8_t _Min_Stack_Size;  // its address is the size reserved for the stack

// The current end of the heap; null until the first request.
uint8_t* __sbrk_heap_end = nullptr;

// Moves the end of the heap by `incr` bytes and returns its previous end.
// A request that would reach into the reserved stack (above
// _estack - _Min_Stack_Size), or give back more than was handed out, fails
// with ENOMEM and (void*)-1 and leaves the heap as it was. Only the C
// library calls it: kept through link-time optimisation.
__attribute__((used)) void* _sbrk(ptrdiff_t incr) {
  const uintptr_t heapStart = reinterpret_cast<uintptr_t>(&_end);
  const uintptr_t heapLimit =
      reinterpret_cast<uintptr_t>(&_estack) - reinterpret_cast<uintptr_t>(&_Min_Stack_Size);

  if (__sbrk_heap_end == nullptr) __sbrk_heap_end = &_end;
  const uintptr_t current = reinterpret_cast<uintptr_t>(__sbrk_heap_end);

  // Compared as distances, so that no intermediate address can wrap.
  const bool fits = incr >= 0 ? current <= heapLimit && static_cast<uintptr_t>(incr) <= heapLimit - current
                              : static_cast<uintptr_t>(-(incr + 1)) < current - heapStart;
  if (!fits) {
    errno = ENOMEM;
    return reinterpret_cast<void*>(static_cast<intptr_t>(-1));
  }

  uint8_t* const previousEnd = __sbrk_heap_end;
  __sbrk_heap_end += incr;
  return previousEnd;
}

}  // extern "C"
