# make demo   build in Release and run the programs on the bundled example
# make check  build everything and run every test
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake

.PHONY: all demo check release debug clean

all: release

release:
	$(CMAKE) -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DTAB_TESTS=OFF
	$(CMAKE) --build $(BUILD)/release -j $(JOBS)

demo: release
	sh examples/demo.sh $(BUILD)/release

# make install PREFIX=<dir>   install the programs, man pages and completions
#                             (DESTDIR is honoured as well)
# make package                the Debian package, in $(BUILD)/release
PREFIX ?= /usr/local
.PHONY: install package

install: release
	$(CMAKE) --install $(BUILD)/release --prefix "$(PREFIX)"

package: release
	cd $(BUILD)/release && cpack -G DEB

# make bench  time both programs against cat and cp; writes bench/RESULTS.md
.PHONY: bench
bench:
	bash bench/run.sh $(BUILD)/bench

debug:
	sh scripts/test-deps.sh
	$(CMAKE) -S . -B $(BUILD)/debug -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAB_TESTS=ON
	$(CMAKE) --build $(BUILD)/debug -j $(JOBS)

check: debug
	cd $(BUILD)/debug && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
