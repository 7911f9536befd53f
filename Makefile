# Front door for the usual jobs. Every target installs what it needs first (scripts/deps.sh).

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_DIR ?= build/demo

.PHONY: all deps demo test ci ci-full release-build test-release no-editor tidy asan tsan bench fuzz windows windows-test windows-compare \
	format format-check clean

all: test

deps:
	@bash scripts/deps.sh

# The tool on the built-in demo, then the plug-in installed into the per-user CLAP and VST3 folders. The demo directory is rebuilt each time: the tool
# itself never overwrites a file.
demo: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target sorto sorto_clap sorto_vst3
	rm -rf $(DEMO_DIR)
	./build/release/cli/sorto demo --out $(DEMO_DIR)
	cmake --install build/release

# The quick stage: the debug build, every test, the format check. Run it before every commit.
test: deps
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug -j $(JOBS)
	bash scripts/format-check.sh

# The full stage, what CI runs after the quick one: the build without the editor, the release build
# of the programs, plug-ins and benchmarks, the sanitizers (ThreadSanitizer on the threaded tests of app/), the Windows build
# with its tests under wine and its comparison with the Linux build, and clang-tidy last, so that a
# finding does not hide what the other steps say. It does not need the quick stage to have run.
# One step at a time, each with all JOBS.
ci-full: deps
	@echo "== the build without the editor, with its tests"
	$(MAKE) no-editor
	@echo "== release build of the programs, the plug-ins and the benchmarks"
	$(MAKE) release-build
	@echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
	$(MAKE) asan
	@echo "== threaded tests (session link, clip mailbox, audio side) under ThreadSanitizer"
	$(MAKE) tsan TSAN_TARGET=sorto_app_tests TSAN_TESTS="-L app"
	@echo "== Windows build: tests under wine, same results as the Linux build"
	$(MAKE) windows-test
	$(MAKE) windows-compare
	@echo "== clang-tidy on our sources"
	$(MAKE) tidy

# Both stages, as CI runs them.
ci:
	$(MAKE) test
	$(MAKE) ci-full

# clang-tidy with the checks of .clang-tidy on our sources, from the debug build's compile commands
# (configuring is enough). TIDY_FILES narrows it to some files.
TIDY_FILES ?=

tidy: deps
	cmake --preset debug
	JOBS=$(JOBS) bash scripts/tidy.sh $(TIDY_FILES)

# The plug-in and the tool built without the editor and its window shells (SORTO_WITH_EDITOR off),
# with their tests.
no-editor: deps
	cmake --preset no-editor
	cmake --build --preset no-editor -j $(JOBS)
	ctest --preset no-editor -j $(JOBS)

# What users and the benchmarks get from the release preset. CI builds only these: the tests run
# optimised in the Windows build (-O2, under wine), and an hour on two cores has no room for a
# second optimised build of every test.
release-build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target sorto sorto_clap sorto_vst3 sorto_bench

# Every target of the release preset (tests and benchmarks too), then the tests once, optimised.
test-release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	ctest --preset release -j $(JOBS)

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# TSAN_TARGET and TSAN_TESTS narrow the run, e.g. to the threaded tests of app/:
#   make tsan TSAN_TARGET=sorto_app_tests TSAN_TESTS="-L app"
TSAN_TARGET ?= all
TSAN_TESTS ?=

tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS) --target $(TSAN_TARGET)
	ctest --preset tsan -j $(JOBS) $(TSAN_TESTS)

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target sorto_bench
	./build/release/bench/sorto_bench

fuzz: deps
	@command -v clang++ >/dev/null 2>&1 || { echo "make fuzz needs clang++ (scripts/deps.sh installs it)"; exit 1; }
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

# Windows x64, cross-built with mingw-w64: build/windows/Sorto-Setup-x64.exe installs Sorto.clap,
# Sorto.vst3 and sorto.exe; build/windows/Sorto-windows-x64.zip holds them and where to put them.
# windows-test runs every test under wine, the installer's too; windows-compare checks that the
# Linux debug build and the Windows build give the same results.
windows: deps
	bash scripts/deps-windows.sh
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target sorto_windows_zip sorto_windows_installer
	@echo "build/windows/Sorto-Setup-x64.exe"
	@echo "build/windows/Sorto-windows-x64.zip"

# Wine now and then ends a program with a failure before it printed anything; a test that fails
# is run once more, so such a run is told apart from a real failure, which fails twice.
windows-test: windows
	cmake --build --preset windows -j $(JOBS)
	ctest --preset windows -j $(JOBS) --repeat until-pass:2

COMPARE_SESSIONS ?= 100

windows-compare: windows
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS) --target sorto sorto_clap sorto_state_probe sorto_editor_window_tests
	cmake --build --preset windows -j $(JOBS) --target sorto_state_probe sorto_win32_editor_window_tests
	python3 scripts/compare-platforms.py --linux build/debug --windows build/windows --sessions $(COMPARE_SESSIONS)

format: deps
	bash scripts/format-check.sh --fix

format-check: deps
	bash scripts/format-check.sh

clean:
	rm -rf build
