BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: build test demo bench package clean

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
