# Corvane: make run | make demo | make test  (see README.md)
BUILD_DIR ?= build
SANITIZE  ?=
JOBS      ?= $(shell nproc)
CMAKE_ARGS ?=

# Debian packages the build, the tests and the application need. Services that
# packages would start (avahi-daemon, dbus) are kept from starting while they
# install: the tests start their own, inside network namespaces they make.
DEB_PACKAGES := cmake ninja-build g++ ccache pkg-config \
  libprotobuf-dev protobuf-compiler nanopb \
  qtbase5-dev libxcb1-dev libx11-dev qtscript5-dev libqt5webkit5-dev libquazip1-qt5-dev zlib1g-dev libcurl4-openssl-dev \
  libgtest-dev libgmock-dev xvfb \
  libudev-dev libavahi-client-dev libsystemd-dev \
  avahi-daemon dbus iproute2 \
  fonts-liberation fonts-noto-cjk python3-fontforge eot-utils openssl python3 \
  dpkg-dev desktop-file-utils

# What only the tests use: `make test` installs it, building and running
# Corvane do not. lintian checks the Debian package; trayer is a desktop's
# tray, for the tests of a tray that comes while Corvane runs.
TEST_ONLY_PACKAGES := lintian trayer
test: DEB_PACKAGES += $(TEST_ONLY_PACKAGES)

# Qt tests need no display; the TSan build leaves out what Qt's and the
# system libraries' own calls and hand-offs do, as tests/tsan.supp lists.
# Each sanitizer ends a program it reports on (the address sanitizer's leak
# check at exit included, which by default ends it with 1) with an exit
# status of its own, which no test, nor a test's check of a child program's
# status, takes for an expected one.
TEST_ENV := QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=exitcode=87 \
  TSAN_OPTIONS=suppressions=$(CURDIR)/tests/tsan.supp:exitcode=88

.PHONY: all deps configure build test run demo demo-program package bench soak fuzz install-udev clean

all: build

# Corvane is a desktop program that draws through X (on a Wayland desktop,
# through Xwayland): where Qt would find no display, `make run` stops here,
# before installing or building anything. Nothing named at all is told
# without python3.
ifneq ($(filter run,$(MAKECMDGOALS)),)
ifeq ($(strip $(DISPLAY)$(WAYLAND_DISPLAY)$(QT_QPA_PLATFORM)$(filter wayland,$(XDG_SESSION_TYPE))),)
$(error Corvane needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); `make demo` shows a whole sync without one)
endif
# The rest is tools/display_problem.py's, which judges as Corvane's own
# start-up check does: no X display where Qt would use X11, or one that
# cannot be reached (Qt would abort). Without python3 or libxcb yet,
# Corvane's own check says it. The question is given the tests' hang limit
# (tests/support/hang_limit.*): on a loaded machine python3 alone can take
# seconds to start.
# GNU make hands the variables of its command line to the recipe that
# starts Corvane, but not to $(shell): those of the graphical session are
# given to the question explicitly, quoted for the shell.
DISPLAY_CHECK_LIMIT_S := 60
SESSION_VARIABLES := DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE
shell_quoted = '$(subst ','\'',$(1))'
session_given := $(foreach variable,$(SESSION_VARIABLES),$(if $(filter command line,$(origin $(variable))),\
  $(variable)=$(call shell_quoted,$($(variable)))))
display_problem := $(shell $(session_given) timeout $(DISPLAY_CHECK_LIMIT_S) python3 $(CURDIR)/tools/display_problem.py 2>/dev/null)
ifneq ($(display_problem),)
$(error $(display_problem))
endif
endif

# One dpkg-query for every package, so that a run with nothing missing is quick.
deps:
	@missing=$$(dpkg-query -W -f='$${Package} $${Status}\n' $(DEB_PACKAGES) 2>/dev/null | awk -v wanted="$(DEB_PACKAGES)" ' \
	    $$NF == "installed" && $$(NF-1) == "ok" { sub(/:.*/, "", $$1); ok[$$1] = 1 } \
	    END { n = split(wanted, w, " "); for (i = 1; i <= n; i++) if (!(w[i] in ok)) printf "%s ", w[i] }'); \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:" $$missing; \
	  if [ "$$(id -u)" != 0 ]; then echo "Run as root (or install them yourself): apt-get install" $$missing; exit 1; fi; \
	  guard=; if [ ! -e /usr/sbin/policy-rc.d ]; then \
	    guard=/usr/sbin/policy-rc.d; printf '#!/bin/sh\nexit 101\n' > $$guard; chmod 755 $$guard; fi; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	  rc=$$?; [ -z "$$guard" ] || rm -f $$guard; [ $$rc = 0 ] || exit $$rc; \
	fi
	@if [ -f package-lock.json ]; then \
	  command -v npm >/dev/null || { [ "$$(id -u)" = 0 ] && apt-get install -y -qq nodejs npm; }; \
	  [ -d node_modules ] || npm ci --no-audit --no-fund; \
	fi

# A configured build folder is left to Ninja, which runs CMake again itself
# when a CMakeLists.txt changes; CMake runs here when the folder is new, when
# CMAKE_ARGS are given or when SANITIZE differs from the folder's.
configure: deps
	@if [ -f $(BUILD_DIR)/build.ninja ] && [ -z '$(CMAKE_ARGS)' ] \
	    && grep -qxF 'SANITIZE:STRING=$(SANITIZE)' $(BUILD_DIR)/CMakeCache.txt; then :; else \
	  echo cmake -S . -B $(BUILD_DIR) -G Ninja -DSANITIZE=$(SANITIZE) $(CMAKE_ARGS); \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DSANITIZE=$(SANITIZE) $(CMAKE_ARGS); fi

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# A TEST pattern that matches no test fails: a misspelt filter must not pass.
test: build
	@if [ -n '$(TEST)' ] && (cd $(BUILD_DIR) && ctest -N -R '$(TEST)') | grep -qx 'Total Tests: 0'; then \
	  echo "No test matches TEST='$(TEST)' (a CTest regular expression; \`cd $(BUILD_DIR) && ctest -N\` lists the names)"; \
	  exit 1; fi
	cd $(BUILD_DIR) && $(TEST_ENV) ctest --output-on-failure -j $(JOBS) $(if $(TEST),-R '$(TEST)' --no-tests=error)

# Builds Corvane (not the tests) and starts it in the foreground: Ctrl-C
# ends it as Close in its tray menu does.
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target Corvane
	exec $(BUILD_DIR)/app/Corvane

# A whole sync on this machine without a device or the internet: the
# loopback stand-ins on free ports, a simulated training computer on the
# network link and Corvane configured for them (offscreen without a display,
# or where the one named does not answer: screenshots, and what reached the
# service printed). Each run keeps its
# hosts.conf, screenshots and log in build/tests/e2e/demo/runs/<date-time-pid>.
# Demos started together build in turn, then run side by side.
demo: deps
	@mkdir -p $(BUILD_DIR)
	@flock $(BUILD_DIR)/.build-lock $(MAKE) --no-print-directory configure demo-program
	$(BUILD_DIR)/tests/e2e/demo/corvane_demo

demo-program:
	cmake --build $(BUILD_DIR) -j $(JOBS) --target corvane_demo

# The Debian package of Corvane (build/corvane_<version>_<arch>.deb), made
# by CPack from what `cmake --install` puts in place: install it with
# apt-get install ./build/corvane_*.deb
package: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target Corvane
	cd $(BUILD_DIR) && cpack -G DEB

bench: deps
	cmake -S . -B $(BUILD_DIR)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON
	cmake --build $(BUILD_DIR)-bench -j $(JOBS)
	@for b in $(BUILD_DIR)-bench/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true
	$(BUILD_DIR)-bench/bench/log_mask/log_mask_bench
	$(BUILD_DIR)-bench/bench/full_sync/full_sync_bench

# Bulk transfers through the network link, by hand: SOAK_RUNS runs of 29 transfers of 16 MiB.
SOAK_RUNS ?= 30
soak: deps
	cmake -S . -B $(BUILD_DIR)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON
	cmake --build $(BUILD_DIR)-bench -j $(JOBS) --target network_link_soak
	$(BUILD_DIR)-bench/bench/network_link_soak $(SOAK_RUNS) 29

# libFuzzer targets for the transports' frame parsers and the device replies that sessions parse:
# a clang build, each run for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := hid_frames_fuzz cdc_acm_frames_fuzz kftp_tcpip_codec_fuzz kftp_greeting_fuzz device_replies_fuzz
# clang and its fuzzer runtime, installed for `make fuzz` only.
FUZZ_PACKAGES := clang-14 libclang-rt-14-dev
fuzz:
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(DEB_PACKAGES) $(FUZZ_PACKAGES)"
	CXX=clang++-14 cmake -S . -B $(BUILD_DIR)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON
	cmake --build $(BUILD_DIR)-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(BUILD_DIR)-fuzz/corpus/$$t fuzz/corpus/$$t; \
	  echo "== $$t for $(FUZZ_SECONDS) s"; \
	  $(BUILD_DIR)-fuzz/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	    $(BUILD_DIR)-fuzz/corpus/$$t fuzz/corpus/$$t || exit 1; \
	done

# Lets the logged-in user open the training computer's HID and CDC-ACM devices without root.
UDEV_RULES_DIR ?= /etc/udev/rules.d
install-udev:
	@if [ "$$(id -u)" != 0 ]; then echo "Run as root: sudo make install-udev"; exit 1; fi
	install -m 0644 data/udev/70-corvane.rules $(UDEV_RULES_DIR)/70-corvane.rules
	udevadm control --reload-rules && udevadm trigger --subsystem-match=hidraw --subsystem-match=tty || true

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-*
