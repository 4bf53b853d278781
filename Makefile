# make run   - build and start the tester (the installer first, on a fresh directory)
# make build - build both programs as build/vsptest3 and build/vssetup3
# make test  - build everything and run every test
# make package - build the Debian packages build/package/vespran{,-report}_<version>_<arch>.deb
# make format - format every C++ file with clang-format (CI checks it)
BUILD ?= build
TESTBUILD ?= build/test
JOBS ?= $(shell nproc)

.PHONY: all build run test package format setup clean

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
	@if [ -f tools/fuzz.sh ]; then bash tools/fuzz.sh; fi

package: setup
	bash tools/package.sh . $(BUILD)/package $(JOBS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
