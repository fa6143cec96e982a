# Shortcuts to ./dev, the project's entry point (the README's commands call it directly, as a
# fresh machine has no make): make run | test | build | package [BUILD=dir] [SANITIZE=ON]
# [JOBS=n].
BUILD ?= build
SANITIZE ?= OFF
JOBS ?= $(shell nproc)
export BUILD SANITIZE JOBS

.PHONY: run test build package deps clean

run test build package:
	@./dev $@

deps:
	@./tools/install-deps.sh build test package

# --one-file-system: never reach into a mount a check left behind.
clean:
	rm -rf --one-file-system build build-*
