# Thin front end over CMake. `make run` starts the flasher on the simulated
# PC and needs only the compiler, CMake and make; `make test` builds
# everything twice, plainly and with clang and the sanitizers (the fuzz
# targets among it, each given a short run), and runs every test. Run as
# root, each first installs the Debian packages it lacks; as another user it
# names the command that would.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)

# A compiler cache, where Debian's ccache is installed, for every build
# folder made now (the stick's too); its folder is the user's, outside the
# clone, so that a fresh clone on the same machine compiles only what
# changed. Asked for at each command: `make test` may install it first.
export CMAKE_CXX_COMPILER_LAUNCHER = $(if $(shell command -v ccache),ccache)
# Paths below the clone are made relative, and the compiling folder is left
# out of the key, so that another clone's compilations are found.
export CCACHE_BASEDIR = $(CURDIR)
export CCACHE_NOHASHDIR = 1

# The compiler and CMake are asked for only where their commands are missing.
TOOL_PACKAGES := $(if $(shell command -v cmake),,cmake) $(if $(shell command -v c++),,g++)
# `make test` builds with Ninja: it starts each compilation as soon as what
# it needs is there, where make waits target by target; and the compiler
# cache below.
BUILD_PACKAGES := ninja-build ccache
# The service record's JSON and SHA-256: every build needs them.
RECORD_PACKAGES := nlohmann-json3-dev libsodium-dev libzstd-dev
# Scenario files for the simulated PC; the demo runs without them.
SCENARIO_PACKAGES := libtomlplusplus-dev
# groff renders the manual page for its test; jq runs the service record's
# documented recipes on a log.
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev groff-base jq $(SCENARIO_PACKAGES) \
	$(RECORD_PACKAGES)

# libFuzzer and the compiler that builds with it.
FUZZ_PACKAGES := clang libclang-rt-14-dev

.PHONY: run test build pictures clean qemu-deps fuzz stick traces kernel

# Ninja, where it is installed, for a build folder made now; one made
# before keeps its generator. Asked at run time: the recipe installs it.
generator = $$([ -e $(1)/CMakeCache.txt ] || ! command -v ninja >/dev/null || echo -G Ninja)

build:
	@tools/install-packages.sh $(TOOL_PACKAGES) $(RECORD_PACKAGES)
	cmake -S . -B $(BUILD) $(call generator,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)

# The program runs in this folder, so that the files ARGS names (a scenario
# of examples/, a --backup FILE) are where the user means them, not in the
# build folder; it runs only under the name 73KV, so it is named by its path.
run:
	@tools/install-packages.sh $(TOOL_PACKAGES) $(RECORD_PACKAGES)
	@tools/install-packages.sh --optional $(SCENARIO_PACKAGES)
	cmake -S . -B $(BUILD) $(call generator,$(BUILD)) -DREQUIRE_TEST_DEPENDENCIES=OFF
	cmake --build $(BUILD) -j $(JOBS) --target sim_73kv
	$(BUILD)/sim/73KV $(ARGS)

# The README's pictures of the screen, made again by the simulated PC.
pictures:
	cmake -S . -B $(BUILD) $(call generator,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS) --target pictures

# The traces of tests/traces recorded again, on purpose, after a change to
# the drive's dialogue: the shipped examples' on the simulated PC, and the
# real-PC 73KV's against QEMU's CD-ROM drive from the QEMU test.
traces:
	cmake -S . -B $(BUILD) $(call generator,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)
	tools/record-traces.sh $(BUILD)/sim/73KV
	ctest --test-dir $(BUILD) --output-on-failure -R '^qemu_cd$$'
	cp $(BUILD)/tests/qemu/cd/qemu-cd.trace tests/traces/qemu-cd.trace

# The QEMU tests' packages and guest kernel, the stick's among them;
# installing them takes root.
qemu-deps:
	@if [ "$$(id -u)" = 0 ]; then bash tests/qemu/install-deps.sh && bash stick/install-deps.sh; \
	else echo "make: not root, so the QEMU test's packages are not installed here: run sudo tests/qemu/install-deps.sh and sudo stick/install-deps.sh once"; fi

# The stick's tests build its image and boot it in QEMU, which waits for the
# emulated PC much of the time: they run beside the builds and the other
# tests, and their output is shown when they end. They replay the traces
# their boots record with the simulated PC's 73KV, so that is built before
# they start. The sanitizer build is clang's, with the fuzz targets in it:
# one build of the system serves the
# sanitizers' tests and the fuzzer's short runs, at a third of what gcc's
# sanitizer build and a fuzz build of its own took. Both builds keep line
# tables only (-g1): file and line in a backtrace or a sanitizer's report,
# at a fraction of the cost of full debug information (a fifth of the plain
# build's compile time). Configure a folder of your own for a debugger.
# Both are unity builds: each library's files compile eight to a unit, a
# fifth of the compile time less (the headers are read once a unit, not
# once a file). So no two files of a library may give one name two local
# meanings; `make build` and the stick's 73KV still compile file by file,
# which keeps each file's own includes checked.
STICK_TESTS_LOG = $(BUILD)/Testing/stick-tests.log
test: qemu-deps
	@tools/install-packages.sh $(TOOL_PACKAGES) $(BUILD_PACKAGES) $(TEST_PACKAGES) $(FUZZ_PACKAGES)
	cmake -S . -B $(BUILD) $(call generator,$(BUILD)) -DREQUIRE_TEST_DEPENDENCIES=ON -DCMAKE_UNITY_BUILD=ON \
		-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
	cmake --build $(BUILD) -j $(JOBS) --target sim_73kv
	tools/beside.sh start $(STICK_TESTS_LOG) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L stick
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE 'bench|stick'
	cmake -S . -B $(ASAN_BUILD) $(call generator,$(ASAN_BUILD)) -DREQUIRE_TEST_DEPENDENCIES=ON -DFUZZ=ON \
		-DCMAKE_UNITY_BUILD=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE qemu
	tools/beside.sh finish $(STICK_TESTS_LOG)

# The bootable USB stick image, build/stick/73KV-stick.img, with the boot CD
# (73KV-cd.iso) and the boot floppy (73KV-floppy.img) beside it; as root it
# first installs what the build lacks, as another user it names the command.
stick:
	@bash stick/install-deps.sh
	bash stick/make-stick.sh $(BUILD)/stick

# The BIOS PCs' kernel built again from its inputs (stick/linux32.config,
# stick/make-linux32.sh and the source package it pins) and kept in stick/
# with their hashes: after a change to one of them, commit the two files.
kernel:
	@if [ "$$(id -u)" = 0 ]; then tools/install-packages.sh $$(bash stick/make-linux32.sh --source) make gcc flex bison bc; fi
	bash stick/make-linux32.sh --record $(BUILD)/stick

# The fuzz targets alone and their short runs from the seed corpus (make
# test runs them in its sanitizer build); line tables (-g1) are all that a
# finding's report needs.
fuzz:
	@tools/install-packages.sh $(BUILD_PACKAGES) $(FUZZ_PACKAGES) $(RECORD_PACKAGES)
	cmake -S . -B $(FUZZ_BUILD) $(call generator,$(FUZZ_BUILD)) -DFUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
