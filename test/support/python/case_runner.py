"""The run of a test script's cases, for the scripts that keep their cases as case_* functions: each case
called in turn with the script's context, a failed one reported and the others still run, then the
"N passed, N failed" line that the test runners read."""


def run_cases(cases, *context):
    """Runs every function of |cases| with |context|; 0 when all passed, else 1."""
    passed = failed = 0
    for case in cases:
        name = case.__name__[len("case_"):]
        try:
            case(*context)
            print("ok   %s" % name)
            passed += 1
        except Exception as error:  # a failed case is reported, the others still run
            print("FAIL %s: %s" % (name, error))
            failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0
