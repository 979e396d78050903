// modelinfo for C#: which hardware configuration this computer is, and the
// integer settings a JSON configuration file holds for it. Each method is one
// call of modelinfo_c (NativeMethods.cs); each failure a ModelinfoException
// with what the library reported. The library's own lines ("Error opening
// <path>!", the WMI failure lines, "SetRegistryValue success") go to the
// process's standard output through the C run-time, not through Console.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Modelinfo
{
    /// <summary>The status of every function of modelinfo_c.h.</summary>
    public enum Status
    {
        Ok = 0,
        Argument = 1,
        Open = 2,
        Parse = 3,
        Type = 4,
        Range = 5,
        Missing = 6,
        Com = 7,
        NoMemory = 8,
        Registry = 9,
        MoreData = 10,
        Internal = 11,
    }

    /// <summary>The identity values of HKEY_LOCAL_MACHINE\SOFTWARE\ORVA.</summary>
    public enum IdentityValue
    {
        SystemConfiguration = 0,
        ModelName = 1,
        SerialNumber = 2,
    }

    /// <summary>A failure the library reported: its status, the JSON library's
    /// exception id, a parse error's byte position, and the text; the HRESULT
    /// of a COM or WMI failure as the exception's HResult (and in ComResult,
    /// 0 when the failure was none).</summary>
    public sealed class ModelinfoException : Exception
    {
        public Status Status { get; }
        public int JsonId { get; }
        public ulong Byte { get; }
        public int ComResult { get; }
        public string Text { get; }

        internal ModelinfoException(Status status, int jsonId, ulong position, int hresult, string text)
            : base(text.Length > 0 ? text : status.ToString())
        {
            Status = status;
            JsonId = jsonId;
            Byte = position;
            ComResult = hresult;
            Text = text;
            if (hresult != 0) HResult = hresult;
        }
    }

    /// <summary>One key's answer from <see cref="ModelInfo.GetInts"/>: its
    /// value, or the exception <see cref="ModelInfo.GetInt"/> would throw for
    /// it.</summary>
    public struct Setting
    {
        public string Key;
        public int Value;
        /// <summary>Null when the setting was found. Only the first failed
        /// key's carries the library's id and text; the others carry their
        /// status.</summary>
        public ModelinfoException Error;
    }

    /// <summary>This computer's system configuration name and serial number.</summary>
    public struct Identity
    {
        public string Name;
        public string Serial;
    }

    /// <summary>The library's functions. Every failure the library reports
    /// is a <see cref="ModelinfoException"/>; a null argument is the
    /// caller's error, an <see cref="ArgumentNullException"/> naming the
    /// parameter, thrown before the library is called.</summary>
    public static class ModelInfo
    {
        public const uint RegSz = 1;
        public const uint RegExpandSz = 2;
        public const uint RegBinary = 3;
        public const uint RegDword = 4;
        public const uint RegMultiSz = 7;
        public const uint RegQword = 11;

        private const int NameSize = 21;
        private const int SerialSize = 3;

        /// <summary>The release of the loaded modelinfo_c, "MAJOR.MINOR.PATCH".</summary>
        public static string LibraryVersion()
        {
            return Marshal.PtrToStringAnsi(NativeMethods.modelinfo_version());
        }

        /// <summary>From the identity store, else from WMI (storing what it
        /// found); both texts empty when WMI gives nothing to decode.</summary>
        public static Identity Identify()
        {
            IntPtr name = Marshal.AllocHGlobal(NameSize);
            IntPtr serial = IntPtr.Zero;
            try
            {
                serial = Marshal.AllocHGlobal(SerialSize);
                var error = NewError();
                Check(NativeMethods.modelinfo_identify(name, (UIntPtr)NameSize, serial, (UIntPtr)SerialSize, ref error),
                      error);
                return new Identity { Name = Marshal.PtrToStringAnsi(name), Serial = Marshal.PtrToStringAnsi(serial) };
            }
            finally
            {
                Marshal.FreeHGlobal(name);
                if (serial != IntPtr.Zero) Marshal.FreeHGlobal(serial);
            }
        }

        /// <summary>The integer setting <paramref name="key"/> that the JSON
        /// file <paramref name="path"/> holds for this computer.</summary>
        public static int GetInt(string key, string path)
        {
            Required(key, nameof(key));
            Required(path, nameof(path));
            var error = NewError();
            int value;
            Check(NativeMethods.modelinfo_get_int(key, path, out value, ref error), error);
            return value;
        }

        /// <summary>The integer settings <paramref name="keys"/> that the JSON
        /// file <paramref name="path"/> holds for this computer, with one read
        /// of the file and one identification, in the order of the keys. A key
        /// that is missing or holds no number gets the exception GetInt would
        /// throw for it; a failure of the whole file or of the identification
        /// is thrown.</summary>
        public static Setting[] GetInts(string[] keys, string path)
        {
            Required(keys, nameof(keys));
            Required(path, nameof(path));
            foreach (string key in keys) Required(key, nameof(keys));
            var error = NewError();
            var values = new int[keys.Length];
            var statuses = new int[keys.Length];
            int status = NativeMethods.modelinfo_get_ints(path, keys, (UIntPtr)keys.Length, values, statuses, ref error);
            if (status != (int)Status.Ok && status != (int)Status.Missing && status != (int)Status.Type)
                Check(status, error);
            var settings = new Setting[keys.Length];
            bool firstFailure = true;
            for (int i = 0; i < keys.Length; ++i)
            {
                settings[i] = new Setting { Key = keys[i], Value = values[i] };
                if (statuses[i] == (int)Status.Ok) continue;
                settings[i].Error = firstFailure ? Failure(status, error)
                                                 : new ModelinfoException((Status)statuses[i], 0, 0, 0, "");
                firstFailure = false;
            }
            return settings;
        }

        /// <summary>The document of the JSON file <paramref name="path"/> as
        /// compact JSON text, where an object that names a member twice keeps
        /// the first.</summary>
        public static string ReadJson(string path)
        {
            Required(path, nameof(path));
            var error = NewError();
            IntPtr text;
            UIntPtr length;
            int status = NativeMethods.modelinfo_read_json(path, out text, out length, ref error);
            try
            {
                Check(status, error);
                var bytes = new byte[checked((int)length.ToUInt64())];
                Marshal.Copy(text, bytes, 0, bytes.Length);
                return Encoding.UTF8.GetString(bytes);
            }
            finally
            {
                NativeMethods.modelinfo_free(text);
            }
        }

        /// <summary>Property <paramref name="propertyName"/> of every instance of
        /// WMI class <paramref name="className"/>; with <paramref name="array"/>,
        /// one entry per element of a string array.</summary>
        public static string[] WmiValues(string namespacePath, string className, string propertyName, bool array = false)
        {
            Required(namespacePath, nameof(namespacePath));
            Required(className, nameof(className));
            Required(propertyName, nameof(propertyName));
            var error = NewError();
            IntPtr values;
            UIntPtr count;
            int status = NativeMethods.modelinfo_wmi_values(namespacePath, className, propertyName, array ? 1 : 0,
                                                            out values, out count, ref error);
            try
            {
                Check(status, error);
                var result = new string[checked((int)count.ToUInt64())];
                for (int i = 0; i < result.Length; ++i)
                    result[i] = Marshal.PtrToStringAnsi(Marshal.ReadIntPtr(values, i * IntPtr.Size));
                return result;
            }
            finally
            {
                NativeMethods.modelinfo_free(values);
            }
        }

        /// <summary>An identity value as stored, up to its first NUL. A
        /// ModelinfoException with Status.Registry when it cannot be read
        /// (missing, longer than <paramref name="length"/> units, or refused).</summary>
        public static string ReadIdentity(IdentityValue value, int length = 256)
        {
            var buffer = new ushort[length];
            var error = NewError();
            Check(NativeMethods.modelinfo_read_identity((int)value, buffer, length, ref error), error);
            int end = Array.IndexOf(buffer, (ushort)0);
            var text = new StringBuilder(end < 0 ? length : end);
            for (int i = 0; i < (end < 0 ? length : end); ++i) text.Append((char)buffer[i]);
            return text.ToString();
        }

        /// <summary>Stores <paramref name="text"/> as SystemConfiguration or
        /// SerialNumber (the latter prints the library's "SetRegistryValue
        /// success" line), with its terminator unless
        /// <paramref name="terminator"/> is false.</summary>
        public static void WriteIdentity(IdentityValue value, string text, bool terminator = true)
        {
            Required(text, nameof(text));
            var units = new ushort[text.Length + 1];
            for (int i = 0; i < text.Length; ++i) units[i] = text[i];
            var error = NewError();
            Check(NativeMethods.modelinfo_write_identity((int)value, units, text.Length + (terminator ? 1 : 0), ref error),
                  error);
        }

        /// <summary>Any value under HKEY_LOCAL_MACHINE: its type and bytes.</summary>
        public static byte[] RegistryRead(string keyPath, string valueName, out uint type)
        {
            Required(keyPath, nameof(keyPath));
            Required(valueName, nameof(valueName));
            var error = NewError();
            uint size = 0;
            Check(NativeMethods.modelinfo_registry_read(keyPath, valueName, null, out type, ref size, ref error), error);
            while (true)
            {
                var data = new byte[Math.Max(size, 1u)];
                size = (uint)data.Length;
                int status = NativeMethods.modelinfo_registry_read(keyPath, valueName, data, out type, ref size, ref error);
                // Grown meanwhile: asked again with the size now needed.
                if (status == (int)Status.MoreData) continue;
                Check(status, error);
                Array.Resize(ref data, (int)size);
                return data;
            }
        }

        /// <summary>Writes <paramref name="data"/> as a value of
        /// <paramref name="type"/> under HKEY_LOCAL_MACHINE, creating missing
        /// keys.</summary>
        public static void RegistryWrite(string keyPath, string valueName, byte[] data, uint type)
        {
            Required(keyPath, nameof(keyPath));
            Required(valueName, nameof(valueName));
            Required(data, nameof(data));
            var error = NewError();
            Check(NativeMethods.modelinfo_registry_write(keyPath, valueName, data, type, (uint)data.Length, ref error),
                  error);
        }

        private static NativeError NewError()
        {
            return new NativeError { Text = new byte[NativeError.TextSize] };
        }

        private static void Required(object argument, string name)
        {
            if (argument == null) throw new ArgumentNullException(name);
        }

        // The error's text is UTF-8, as modelinfo_c.h says; a sequence cut
        // or invalid is replaced, as every binding decodes it.
        internal static void Check(int status, NativeError error)
        {
            if (status != (int)Status.Ok) throw Failure(status, error);
        }

        private static ModelinfoException Failure(int status, NativeError error)
        {
            int end = Array.IndexOf(error.Text, (byte)0);
            string text = Encoding.UTF8.GetString(error.Text, 0, end < 0 ? error.Text.Length : end);
            return new ModelinfoException((Status)status, error.JsonId, error.Byte, error.HResult, text);
        }
    }
}
