# make run: install what the window needs and is missing, build it, start Tarnwick.
# make test: install the test group too, build everything in the same build folder, then every test.
BUILD := build
UI_SOURCES := $(shell find ui/src ui/public -type f 2>/dev/null) ui/index.html ui/vite.config.ts ui/tsconfig.json ui/package-lock.json

.PHONY: all setup setup-app ui build run check-display test dev bench fuzz clean

all: build

# The groups of deps/debian.txt: app for the window, test for everything else.
setup-app:
	@scripts/setup.sh app

setup:
	@scripts/setup.sh app test

ui/dist/index.html: $(UI_SOURCES)
	cd ui && npm run build --silent
	@touch $@

ui: ui/dist/index.html

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

# The tests are configured once their packages are in place: a build folder that make run configured
# without them is configured again, and keeps what it built.
$(BUILD)/tests/CTestTestfile.cmake:
	cmake -S . -B $(BUILD) -G Ninja -DTARNWICK_REQUIRE_TESTS=ON

build: setup ui $(BUILD)/tests/CTestTestfile.cmake
	cmake --build $(BUILD)

run: check-display setup-app ui $(BUILD)/build.ninja
	cmake --build $(BUILD) --target tarnwick
	$(BUILD)/tarnwick

check-display:
	$(if $(DISPLAY)$(WAYLAND_DISPLAY),,$(error no display: DISPLAY and WAYLAND_DISPLAY are unset, so Tarnwick cannot open its window))

test: build
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

dev: setup-app
	cmake -S . -B $(BUILD)-dev -G Ninja -DTARNWICK_DEV=ON
	cmake --build $(BUILD)-dev --target tarnwick
	scripts/dev.sh $(BUILD)-dev/tarnwick

bench: build
	scripts/bench.sh

fuzz: setup
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DTARNWICK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
	cmake --build $(BUILD)-fuzz --target dispatch_fuzz
	scripts/fuzz.sh $(BUILD)-fuzz

# The native, harness and browser tests built with the address and undefined-behaviour sanitizers. The
# application reports fatal signals itself, so the sanitizers leave those to it. The real-window tests stay
# out: WebKit and JavaScriptCore are not instrumented, yet bind to the instrumented library templates the
# executable exports, and a loaded machine makes WebKit give up on the slowed page.
.PHONY: sanitize
SANITIZE_SIGNALS := handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:handle_sigill=0
sanitize: setup ui
	cmake -S . -B $(BUILD)-sanitize -G Ninja -DTARNWICK_SANITIZE=ON
	cmake --build $(BUILD)-sanitize
	cd $(BUILD)-sanitize && ASAN_OPTIONS=$(SANITIZE_SIGNALS) UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j$$(nproc) -E '^(e2e_window|ui_vitest|page_script_)'

clean:
	rm -rf $(BUILD) $(BUILD)-dev $(BUILD)-fuzz $(BUILD)-sanitize ui/dist
