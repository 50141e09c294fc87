# The two commands of the README. Both set a fresh Debian 12 machine up first.
# `make package` builds the Debian package from the same build tree.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

# ccache: paths below the checkout count relative to it and the build folder's name
# is left out, so another clone or worktree of the tree reuses the same objects.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1

.PHONY: all deps configure build run test package clean

all: build

deps:
	@tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

run: build
	@tools/run-vorniq $(BUILD_DIR)

test: build
	@tools/headless-session -- ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS) $(CTEST_ARGS)

# The package installs into /usr: a build tree configured for another prefix is
# configured again for /usr first (the agent and the entries name the prefix).
package: configure
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build $(BUILD_DIR) -j$(JOBS)
	@cd $(BUILD_DIR) && cpack -G DEB

clean:
	@rm -rf $(BUILD_DIR)
