# SPDX-License-Identifier: GPL-3.0-or-later
# make run   - build and start the tester (the installer first, on a fresh directory)
# make build - build both programs as build/vsptest3 and build/vssetup3
# make test  - build everything and run every test
# make test-clang - build with clang as well and run the unit tests
# make tidy  - run clang-tidy over the tree (CI runs it)
# make package - build the Debian packages build/package/vespran{,-report}_<version>_<arch>.deb
# make windows - cross-build the Windows programs in build-windows (mingw-w64)
# make format - format every C++ file with clang-format (CI checks it)
BUILD ?= build
TESTBUILD ?= build/test
WINBUILD ?= build-windows
CLANGBUILD ?= build/clang
JOBS ?= $(shell nproc)

.PHONY: all build run test test-clang tidy package windows format setup clean

all: build

setup:
	@bash tools/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESP_TESTS=OFF -DVESP_BENCH=OFF

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash tools/run.sh $(BUILD)

$(TESTBUILD)/build.ninja:
	cmake -S . -B $(TESTBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESP_SANITIZE=ON -DVESP_WERROR=ON

test: build $(TESTBUILD)/build.ninja
	cmake --build $(TESTBUILD) -j $(JOBS)
	cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS)
	@if [ -f tools/fuzz.sh ]; then JOBS=$(JOBS) bash tools/fuzz.sh; fi

# The second compiler: the tree built with clang (its warnings as errors)
# and the unit tests run; the end-to-end and package tests need only one
# compiler's programs, and the Windows tree is mingw's whichever compiler
# builds the Linux one.
$(CLANGBUILD)/build.ninja:
	cmake -S . -B $(CLANGBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DVESP_WERROR=ON

test-clang: setup $(CLANGBUILD)/build.ninja
	cmake --build $(CLANGBUILD) -j $(JOBS)
	cd $(CLANGBUILD) && ctest --output-on-failure -j $(JOBS) -E '^(e2e|package|boundary|windows)_'

tidy: setup $(CLANGBUILD)/build.ninja
	JOBS=$(JOBS) bash tools/tidy.sh $(CLANGBUILD)

package: setup
	bash tools/package.sh . $(BUILD)/package $(JOBS)

$(WINBUILD)/build.ninja:
	cmake -S . -B $(WINBUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DVESP_TESTS=OFF -DVESP_BENCH=OFF -DVESP_LINUX_BUILD=$(abspath $(BUILD))

windows: build $(WINBUILD)/build.ninja
	cmake --build $(WINBUILD) -j $(JOBS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(WINBUILD)
