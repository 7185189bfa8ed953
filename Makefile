BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: build test demo bench package clean windows windows-package windows-test

build:
	@scripts/bootstrap
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j2 -- --no-print-directory

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2

demo: build
	@scripts/demo $(BUILD)/ledora_autosave

package: build
	@cd $(BUILD) && cpack -G DEB

bench: build
	@bench/run $(BUILD)/ledora_autosave

clean:
	rm -rf $(BUILD)

# Windows (MinGW cross build, tested under Wine); not part of `make test`. The first run builds Qt.
WINDOWS_BUILD ?= build-windows

windows:
	@LEDORA_WINDOWS_BUILD=$(CURDIR)/$(WINDOWS_BUILD) scripts/windows-build

windows-package: windows
	@scripts/windows-package $(WINDOWS_BUILD)

windows-test: build windows-package
	@scripts/windows-test $(WINDOWS_BUILD)
