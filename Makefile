# Thin front end over CMake. `make run` starts the flasher on the simulated
# PC; `make test` builds everything twice (plain and with the sanitizers) and
# runs every test.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)

.PHONY: run test build clean qemu-deps

build:
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

run:
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target sim_73kv
	cd $(BUILD)/sim && ./73KV $(ARGS)

# The QEMU test's packages and guest kernel; installing them takes root.
qemu-deps:
	@if [ "$$(id -u)" = 0 ]; then bash tests/qemu/install-deps.sh; \
	else echo "make: not root, so the QEMU test's packages are not installed here: run sudo tests/qemu/install-deps.sh once"; fi

test: qemu-deps build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE bench
	cmake -S . -B $(ASAN_BUILD) -DSANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE qemu

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
