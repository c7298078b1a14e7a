# The two commands of the README: `make run` and `make test`. Both install what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: run test benchmark deps native sanitize windows

run: native windows
	scripts/run.sh

test: native sanitize windows
	scripts/test.sh

# Not a test: start-up time of TORQUENIX.exe under Wine against a minimal Win32 program, with the ratio.
benchmark: native windows
	scripts/wine-session.sh build/wine-prefix build/native/bin/startup_benchmark build/windows/bin/stopwatch.exe \
	  build/windows/bundle/TORQUENIX.exe build/windows/bin/minimal_window.exe

deps:
	@scripts/deps.sh

native: deps
	@prefix=$$(scripts/openssl-native.sh) && cmake --preset native -DOPENSSL_NATIVE_PREFIX="$$prefix" >/dev/null
	cmake --build build/native -j $(JOBS)

sanitize: deps
	@prefix=$$(scripts/openssl-native.sh) && cmake --preset sanitize -DOPENSSL_NATIVE_PREFIX="$$prefix" >/dev/null
	cmake --build build/sanitize -j $(JOBS)

windows: deps
	@native=$$(scripts/openssl-native.sh) && prefix=$$(scripts/openssl-windows.sh) && \
	  cmake --preset windows -DOPENSSL_NATIVE_PREFIX="$$native" -DOPENSSL_WINDOWS_PREFIX="$$prefix" >/dev/null
	cmake --build build/windows -j $(JOBS)
