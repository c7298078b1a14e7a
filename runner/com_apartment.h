#ifndef RUNNER_COM_APARTMENT_H_
#define RUNNER_COM_APARTMENT_H_

#include <objbase.h>

// COM on the calling thread as a single-threaded apartment, for as long as the object lives. Given
// back only when it was had: CoInitializeEx answered S_OK, or S_FALSE for a thread that had it
// already (each needs its CoUninitialize); a failure, such as a thread already in another apartment,
// leaves nothing to give back.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) {
      CoUninitialize();
    }
  }

  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

#endif  // RUNNER_COM_APARTMENT_H_
