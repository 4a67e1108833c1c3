# make run: install what is missing, build, start Tarnwick.  make test: the same, then every test.
BUILD := build
UI_SOURCES := $(shell find ui/src ui/public -type f 2>/dev/null) ui/index.html ui/vite.config.ts ui/tsconfig.json ui/package-lock.json

.PHONY: all setup ui build run check-display test dev bench fuzz clean

all: build

setup:
	@scripts/setup.sh

ui/dist/index.html: $(UI_SOURCES)
	cd ui && npm run build --silent
	@touch $@

ui: ui/dist/index.html

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

build: setup ui $(BUILD)/build.ninja
	cmake --build $(BUILD)

run: check-display build
	$(BUILD)/tarnwick

check-display:
	$(if $(DISPLAY)$(WAYLAND_DISPLAY),,$(error no display: DISPLAY and WAYLAND_DISPLAY are unset, so Tarnwick cannot open its window))

test: build
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

dev: setup
	cmake -S . -B $(BUILD)-dev -G Ninja -DTARNWICK_DEV=ON
	cmake --build $(BUILD)-dev --target tarnwick
	scripts/dev.sh $(BUILD)-dev/tarnwick

bench: build
	scripts/bench.sh

fuzz: setup
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DTARNWICK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
	cmake --build $(BUILD)-fuzz --target dispatch_fuzz
	scripts/fuzz.sh $(BUILD)-fuzz

clean:
	rm -rf $(BUILD) $(BUILD)-dev $(BUILD)-fuzz ui/dist
