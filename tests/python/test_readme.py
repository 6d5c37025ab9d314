"""The README's Python blocks run, in order, as one script from the top of the
tree, and its quick start is the script shipped in examples/."""
import os
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def python_blocks():
    text = (ROOT / "README.md").read_text()
    return re.findall(r"^```python\n(.*?)^```$", text, flags=re.S | re.M)


def test_the_readme_has_python_blocks():
    assert len(python_blocks()) >= 3


def test_every_python_block_runs_in_order_in_one_session(tmp_path):
    script = tmp_path / "readme_blocks.py"
    script.write_text("\n".join(python_blocks()))
    env = dict(os.environ, TMPDIR=str(tmp_path))  # what the blocks write goes there
    run = subprocess.run([sys.executable, str(script)], cwd=ROOT, capture_output=True, text=True, env=env,
                         timeout=600)
    assert run.returncode == 0, run.stdout + run.stderr


def test_the_quick_start_shown_is_the_one_shipped():
    shipped = (ROOT / "examples" / "quickstart.py").read_text()
    assert shipped in python_blocks()
