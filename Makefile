# make demo   build in Release and run the programs on the bundled example
# make check  build everything and run every test, also under ASan + UBSan
# make fuzz   run every fuzz target for FUZZ_SECONDS (default 60) each
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
# make check TAB_WERROR=ON   compiler warnings fail the build (CI does this)
TAB_WERROR ?= OFF

.PHONY: all demo check release debug clean asan check-asan fuzz fuzz-build fuzz-corpus

all: release

release:
	sh scripts/deps.sh build
	$(CMAKE) -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DTAB_TESTS=OFF
	$(CMAKE) --build $(BUILD)/release -j $(JOBS)

demo: release
	sh examples/demo.sh $(BUILD)/release

# make install PREFIX=<dir>   install the programs, man pages and completions
#                             (DESTDIR is honoured as well)
# make package                the Debian package, in $(BUILD)/release,
#                             checked by lintian where it is installed
PREFIX ?= /usr/local
.PHONY: install package

install: release
	$(CMAKE) --install $(BUILD)/release --prefix "$(PREFIX)"

package: release
	rm -f $(BUILD)/release/tabtools_*.deb
	cd $(BUILD)/release && cpack -G DEB
	sh packaging/lint_package.sh $(BUILD)/release/tabtools_*.deb

# make bench  time both programs against cat and cp; writes bench/RESULTS.md
.PHONY: bench
bench:
	JOBS=$(JOBS) bash bench/run.sh $(BUILD)/bench

debug:
	sh scripts/deps.sh test
	$(CMAKE) -S . -B $(BUILD)/debug -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAB_TESTS=ON \
		-DTAB_WERROR=$(TAB_WERROR)
	$(CMAKE) --build $(BUILD)/debug -j $(JOBS)

check: debug check-asan
	cd $(BUILD)/debug && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# The whole test suite built with AddressSanitizer and UndefinedBehavior-
# Sanitizer; any report aborts the program that makes it, so it fails.
SANITIZER_ENV = ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:check_initialization_order=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1

asan:
	sh scripts/deps.sh test
	$(CMAKE) -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAB_TESTS=ON \
		-DTAB_WERROR=$(TAB_WERROR) \
		-DTAB_SANITIZE=address,undefined
	$(CMAKE) --build $(BUILD)/asan -j $(JOBS)

check-asan: asan
	cd $(BUILD)/asan && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# Fuzzing with libFuzzer, clang 14, ASan + UBSan (see TESTING.md).
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= dumper copy text roundtrip

fuzz-build:
	sh scripts/deps.sh fuzz
	CC=clang-14 CXX=clang++-14 $(CMAKE) -S . -B $(BUILD)/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DTAB_TESTS=OFF -DTAB_FUZZ=ON -DTAB_SANITIZE=address,undefined -DTAB_WERROR=$(TAB_WERROR)
	$(CMAKE) --build $(BUILD)/fuzz -j $(JOBS)

fuzz: fuzz-build
	sh fuzz/run.sh $(BUILD)/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Rewrites the committed seed corpora from the builder.
fuzz-corpus: fuzz-build
	for t in $(FUZZ_TARGETS); do rm -rf fuzz/corpus/$$t && mkdir -p fuzz/corpus/$$t && \
		$(BUILD)/fuzz/fuzz/make_corpus $$t fuzz/corpus/$$t || exit 1; done
