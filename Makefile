# make run   - install what is missing, build a release and start the game (desktop controls on)
# make test  - install what is missing, build and run every test headless
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

.PHONY: deps run test build-release build-debug bench clean

deps:
	@bash scripts/install-deps.sh

build-release: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

build-debug: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)

run: build-release
	./build/release/shatterbox --dev $(ARGS)

test: build-debug
	cd build/debug && SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null ctest --output-on-failure -j $(JOBS) --timeout 300

bench: build-release
	@for b in build/release/bench/*; do echo "== $$b"; $$b; done

clean:
	rm -rf build
